// The commands for scripts: what they change, and that bad input changes nothing.
#include "companions/admin/commands.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "menu/catalogue.h"
#include "menu/usage_log.h"
#include "session/config.h"
#include "session/guess_limit.h"
#include "session/password.h"
#include "session/user_file.h"
#include "session/user_records.h"
#include "support/datagram_listener.h"
#include "support/test_support.h"
#include "system/files.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

// What one command left behind: its exit status and all it wrote to the two output streams, kept
// apart so that a test can demand silence on either.
struct Result {
  int status = 0;
  std::string out, err;
};

// Each test starts with its own temporary drive holding the demonstration installation: the users
// Guest, Clerk, Staff Member and Chief, some menu entries and the master password "kelvor". The
// constructor can call run because the members below, the clock among them, are initialised before
// its body. It uses EXPECT, since ASSERT returns from the function and cannot stand in a
// constructor.
struct Commands : ::testing::Test {
  Commands() { EXPECT_EQ(run({"init", "--demo", drive.path.string()}).status, 0); }
  // Runs one command on the test drive with `input` as standard input (no terminal).
  Result run(std::vector<std::string> args, const std::string& input = "", bool masterPasswordFirst = false) {
    // The streams, the clock and the guesser are set up afresh for each call, so nothing but the
    // drive and the fixture's members carries over from one command to the next. A test moves time
    // on by changing `now` between calls.
    std::istringstream in(input);
    std::ostringstream out, err;
    admin::CommandIo io;
    io.in = &in;
    io.out = &out;
    io.err = &err;
    io.now = now;
    io.binDir = "/opt/kelvor/bin";
    io.drives.roots['C' - 'A'] = drive.path;
    io.masterPasswordFirst = masterPasswordFirst;
    // The fixture's guesser is copied first and only the copy's wait is replaced. In the other
    // order the copy would bring the old wait back. Pauses are thus recorded instead of slept, and
    // a test chooses the user and the syslog settings through `guesser`.
    io.guesser = guesser;
    io.guesser.wait = [this](Micros d) { pauses.push_back(d); };
    int status = admin::runCommand(args, io);
    return {status, out.str(), err.str()};
  }
  // A snapshot for before-and-after comparisons, from full path to contents. It holds regular
  // files only: a changed mode, a new empty directory or a dangling link does not show in it, and
  // links to directories are not followed. Tests that care about those check them separately.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(drive.path))
      if (e.is_regular_file()) all[e.path().string()] = drive.read(fs::relative(e.path(), drive.path).string());
    return all;
  }
  // Gives the tests the view Kelvor itself has of the drive. Each call replaces `k`, so a
  // reference from an earlier call must not be used again. The drive's root is set before
  // readConfig, which reads from it; settings changed afterwards need a new call to be seen in
  // `config`.
  Kelvor& kelvor() {
    k = std::make_unique<Kelvor>(sim.m);
    sim.m.drives.roots['C' - 'A'] = drive.path;
    readConfig(*k);
    return *k;
  }
  // The files but the refused passwords' log and the counter of the checks.
  std::map<std::string, std::string> filesButRefusals() const {
    // Refusals under the master password check write these two files by design, so a test that
    // nothing else changed has to leave them out on both sides of the comparison.
    std::map<std::string, std::string> all = files();
    all.erase((drive.path / "KELVOR/DENY.LOG").string());
    all.erase((drive.path / "KELVOR/DENY.CNT").string());
    return all;
  }
  // No log counts as no refusals. The integer division counts whole records only.
  int64_t denyRecords() const {
    return fs::exists(drive.path / "KELVOR/DENY.LOG")
               ? static_cast<int64_t>(drive.read("KELVOR/DENY.LOG").size()) / kDenyRecordLength
               : 0;
  }
  test::TempDir drive;
  test::SimMachine sim;
  std::unique_ptr<Kelvor> k;
  // A fixed time, so that records and messages with times in them can be compared exactly: the
  // first refusal logged in a test bears 10:00:00 and 03-15-2027.
  Micros now = fromDateTime(2027, 3, 15, 10, 0, 0);
  Guesser guesser;
  // The lengths of the pauses the commands asked for, in order, over all the runs of a test.
  std::vector<Micros> pauses;
};

// All the cases share one drive without a reset between them. That works only because each must
// leave the files as they were; a case that changed something would also fail the ones after it.
TEST_F(Commands, BadInputIsRefusedAndChangesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string message;  // a part of what stderr says
  };
  // One character more than the 25 a name may have. The same length is tried below for a menu
  // title, where the refusal has status 1 and not 2, so the status of each row is part of what is
  // pinned down.
  const std::string name26(26, 'n');
  // Several rows depend on the demonstration data: keys 1 and 3 are taken, 3 is a sub-menu with
  // entries, 5 and 8 are free. "51" fails because nothing at 5 could hold it, and "12345" because
  // a key has at most four digits. Moving 3 to 35 would put the sub-menu beneath itself.
  const Case cases[] = {
      {{}, "", 2, "a command is needed"},
      {{"frobnicate"}, "", 2, "unknown command"},
      {{"user", "remove", "Nobody"}, "", 1, "no user \"Nobody\""},
      {{"user", "level", "Nobody", "3"}, "", 1, "no user"},
      {{"user", "add", "--level", "10", "Bob"}, "BOBPW\n", 2, "a level is a digit"},
      {{"user", "level", "Guest", "10"}, "", 2, "a level is a digit"},
      {{"user", "add", name26}, "PW\n", 2, "at most 25 characters"},
      {{"user", "add", "guest"}, "NEWPW\n", 1, "there is a user \"Guest\""},
      {{"user", "add", "Eve"}, "staff\n", 1, "another user has this password"},
      {{"user", "add", "Eve"}, "kelvor\n", 1, "the master password"},
      {{"user", "add", "Eve"}, "", 1, "no password"},
      {{"user", "add", "Eve"}, "123456789\n", 1, "1 to 8 characters"},
      {{"user", "add", "Eve", "--password", "X"}, "", 2, "unknown option --password"},
      {{"menu", "add", "0", "Zero", "--submenu"}, "", 2, "a menu key"},
      {{"menu", "add", "12345", "Deep", "--submenu"}, "", 2, "a menu key"},
      {{"menu", "remove", "10"}, "", 2, "a menu key"},
      {{"menu", "remove", "8"}, "", 1, "no entry 8"},
      {{"menu", "remove", "3"}, "", 1, "still holds entries"},
      {{"menu", "add", "1", "Again", "--submenu"}, "", 1, "holds an entry already"},
      {{"menu", "add", "51", "Orphan", "--dir", "C:\\", "--program", "A.EXE"}, "", 1, "no sub-menu"},
      {{"menu", "add", "5", "Program", "--dir", "C:\\"}, "", 2, "needs --dir and --program"},
      {{"menu", "add", "5", "Relative", "--run", "bin/date"}, "", 1, "absolute path"},
      {{"menu", "add", "5", "Directory", "--run", "/"}, "", 1, "no executable file"},
      {{"menu", "add", "5", "Missing", "--run", "/no/such/program"}, "", 1, "cannot find"},
      {{"menu", "add", "5", "Arguments", "--dir", "C:\\DEMO\\", "--program", "LS.BAT", "--args", "-l"},
       "",
       2,
       "--args are for"},
      {{"menu", "add", "5", "Both", "--submenu", "--run", "/bin/sh"}, "", 2, "a sub-menu takes only"},
      {{"menu", "add", "5", "Quote", "--run", "/bin/sh", "--args", "-c 'x"}, "", 2, "not closed"},
      {{"menu", "add", "1", "Taken", "--run", "/bin/sh"}, "", 1, "holds an entry already"},
      {{"menu", "add", "5", "Taken name", "--run", "/bin/sh", "--dir", "C:\\DEMO\\", "--program", "LS.BAT"},
       "",
       1,
       "runs something else"},
      {{"menu", "add", "5", "Bad name", "--run", "/bin/sh", "--program", "A.B.C"}, "", 1, "DOS file name"},
      {{"user", "list", "--drive"}, "", 2, "--drive needs a value"},
      {{"user", "add", "--csv", "Eve"}, "EVEPW\n", 2, "--csv is for user list"},
      {{"menu", "add", "5", "Bad dir", "--dir", "UTIL", "--program", "A.EXE"}, "", 1, "a directory is a drive"},
      {{"menu", "add", "5", "Bad name", "--dir", "C:\\", "--program", "TOOLONGNAME.EXE"}, "", 1, "DOS file name"},
      {{"menu", "add", "5", std::string(26, 't'), "--submenu"}, "", 1, "at most 25 characters"},
      {{"menu", "add", "5", "Level", "--submenu", "--level", "x"}, "", 2, "a level is a digit"},
      {{"menu", "move", "3", "35"}, "", 1, "into itself"},
      {{"menu", "move", "3", "1"}, "", 1, "is taken"},
      {{"config", "set", "securityMode", "4"}, "", 2, "securityMode: Security mode must be a number from 0 to 3"},
      {{"config", "set", "mainForeground", "32"}, "", 2, "Main foreground must be a number from 0 to 31"},
      {{"config", "set", "mainBackground", "8"}, "", 2, "from 0 to 7"},
      {{"config", "set", "logPnh", "yes"}, "", 2, "logPnh: Log PNH.LOG must be Y or N"},
      {{"config", "set", "eventFrequency", "hourly"}, "", 2, "Event frequency must be Daily"},
      {{"config", "set", "nosuch", "1"}, "", 2, "no configuration item"},
      {{"config", "set", "24", "1"}, "", 2, "no configuration item"},
      {{"config", "set", "masterPassword", "SECRET"}, "", 2, "never from the command line"},
      {{"config", "set", "masterPassword"}, "guest\n", 1, "has this password"},
      {{"config", "set", "organisationTitle", "say \"hi\", then"}, "", 1, "cannot be stored"},
      {{"report", "sessions", "--month", "13-2027"}, "", 2, "a month is MM-YYYY"},
      {{"report", "logins"}, "", 2, "report needs"},
      {{"init", drive.path.string()}, "", 1, "holds a Kelvor installation already"},
  };
  // Taken once, before the first case, so small changes cannot add up unnoticed from case to case.
  std::map<std::string, std::string> before = files();
  for (const Case& c : cases) {
    // The command line is put into the trace, since a failure inside the loop would otherwise not
    // tell which row it came from.
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    Result r = run(c.args, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(files(), before);
  }
}

// Each case spoils one file and runs a command that has to read it. The command must refuse with
// status 1 and leave the spoilt bytes alone, whether it would only list something or would write.
TEST_F(Commands, FilesThatAreNoKelvorFilesAreLeftAlone) {
  struct Case {
    const char* file;
    std::string bytes;
    std::vector<std::string> args;
    std::string input;
  };
  // Some contents have the wrong size and some the right size with wrong values. 45 bytes are no
  // whole number of 44-byte user records, while 44 bytes of 'x' are one whole record whose level
  // is no digit. Likewise 50 bytes make one session record and 28 one refusal record, both without
  // a readable date.
  const Case cases[] = {
      {"KELVOR/USER.LOG", std::string(45, 'x'), {"user", "add", "Bob"}, "BOBPW\n"},
      {"KELVOR/USER.LOG", std::string(44, 'x'), {"user", "list"}, ""},
      {"KELVOR/KELVOR.CNF", "1\r\n2\r\n3\r\n", {"config", "set", "securityMode", "1"}, ""},
      {"KELVOR/KELVOR.CNF", std::string(23 * 3, 'a'), {"config", "get"}, ""},
      {"KELVOR/KELVOR.CNF", "x\r\n" + std::string(22 * 3, '1'), {"user", "list"}, ""},
      {"KELVOR/MSTRPRG1.LOG", std::string(100, ' '), {"menu", "add", "5", "Five", "--submenu"}, ""},
      {"KELVOR/MSTRPRG.NDX", std::string(10000, 'X'), {"menu", "list"}, ""},
      {"KELVOR/UNHU.LOG", std::string(50, 'z'), {"report", "sessions"}, ""},
      {"KELVOR/DENY.OLD", std::string(28, 'z'), {"report", "denied"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.args[0]);
    test::TempDir saved;
    // The good contents are kept to be put back at the end of the round, so each case meets a
    // drive with one bad file only.
    std::string old = drive.read(c.file);
    drive.write(c.file, c.bytes);
    // Taken after the file is spoilt: the spoilt state is what the command has to preserve.
    std::map<std::string, std::string> before = files();
    Result r = run(c.args, c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a Kelvor"), std::string::npos) << r.err;
    EXPECT_EQ(files(), before);
    // A file that read as empty before is removed rather than written back.
    if (old.empty()) fs::remove(drive.path / c.file);
    else drive.write(c.file, old);
  }
}

// The --drive option takes the place of the drive set up in run, which does hold an installation.
// The directory must still be empty afterwards: listing users creates no files there.
TEST_F(Commands, NoInstallationIsSaidSo) {
  test::TempDir empty;
  Result r = run({"--drive", empty.path.string(), "user", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no Kelvor installation"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(empty.path));
}

// The commands write the user file and findUser, the lookup by password, reads it back. Its
// answers follow each command although `kv` is made only once, because it reads the drive at each
// call.
TEST_F(Commands, UsersAddedChangedAndRemovedAreWhatTheLoginFinds) {
  ASSERT_EQ(run({"user", "add", "--level", "7", "Eve Example"}, "evepw\n").status, 0);
  Kelvor& kv = kelvor();
  std::optional<UserMatch> eve = findUser(kv.m, "EVEPW");
  ASSERT_TRUE(eve);
  EXPECT_EQ(eve->name, "Eve Example");
  EXPECT_EQ(eve->level, "7");
  // The name is found whatever its letter case, and the carriage return before the line's end is
  // not made part of the password. The old password must stop working at once.
  ASSERT_EQ(run({"user", "password", "eve example"}, "newpw\r\n").status, 0);
  ASSERT_EQ(run({"user", "level", "Eve Example", "2"}).status, 0);
  EXPECT_FALSE(findUser(kv.m, "EVEPW"));
  ASSERT_TRUE(findUser(kv.m, "newpw"));
  EXPECT_EQ(findUser(kv.m, "newpw")->level, "2");
  Result list = run({"user", "list"});
  // The list keeps the order of the records: the new user comes last, and changing the password
  // and the level has not moved the record.
  EXPECT_EQ(list.out,
            "Level  Name\n0      Guest\n3      Clerk\n5      Staff Member\n9      Chief\n2      Eve Example\n");
  ASSERT_EQ(run({"user", "remove", "Guest"}).status, 0);
  EXPECT_FALSE(findUser(kv.m, "GUEST"));
  // Four demonstration users and Eve make five; without Guest four are left.
  EXPECT_EQ(userRecordCount(kv.m), 4);
  ASSERT_EQ(run({"user", "add", "Doe, Jane \"JD\""}, "janepw\n").status, 0);
  // No --level was given, so the level is 0. The name has a comma and quotes, so the CSV field is
  // quoted as a whole and each quote inside it is doubled.
  EXPECT_EQ(run({"user", "list", "--csv"}).out,
            "level,name\n3,Clerk\n5,Staff Member\n9,Chief\n2,Eve Example\n0,\"Doe, Jane \"\"JD\"\"\"\n");
}

// Run set-group-ID by a user outside the group, every command wants the
// master password first; without it (or with none set) nothing is read or
// changed but the refusals' records, and init is not run at all.
TEST_F(Commands, ASetGroupIdRunNeedsTheMasterPasswordFirst) {
  // The third argument of run stands for the set-group-ID start. The first line of input is then
  // the master password, and the command's own input begins with the second.
  struct Case {
    std::vector<std::string> args;
    std::string input;
  };
  // The near misses matter: "KELVO" is one letter short and "kelvorx" one too long, so neither a
  // prefix nor a longer word may pass. No input at all and an empty line are refused and logged
  // like a wrong password.
  const Case refused[] = {
      {{"user", "list"}, "wrong\n"},
      {{"user", "list"}, ""},
      {{"user", "add", "Eve"}, "EVEPW\nEVEPW\n"},
      {{"user", "remove", "Guest"}, "guest\n"},  // a user's password is no master password
      {{"config", "set", "masterPassword"}, "MINE\n"},
      {{"config", "get"}, "KELVO\n"},
      {{"report", "sessions"}, "\n"},
      {{"menu", "remove", "1"}, "kelvorx\n"},
  };
  std::map<std::string, std::string> before = filesButRefusals();
  for (const Case& c : refused) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Result r = run(c.args, c.input, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("needs the master password"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(filesButRefusals(), before);
    // Without this step the fourth case would be turned away unchecked, with another message and
    // no record, and the count of 8 below would not come out.
    now += 31 * kSecond;  // past the lock of three in a row
  }
  EXPECT_EQ(denyRecords(), 8);
  // Here the password is the right one, and init is refused all the same. The directory it was to
  // fill must not even be created.
  Result init = run({"init", (drive.path / "OTHER").string()}, "kelvor\n", true);
  EXPECT_EQ(init.status, 1);
  EXPECT_NE(init.err.find("init is for root"), std::string::npos) << init.err;
  EXPECT_FALSE(fs::exists(drive.path / "OTHER"));

  // The master password (letter case ignored), then what the command reads.
  EXPECT_EQ(run({"user", "add", "Eve"}, "kelvor\nEVEPW\n", true).status, 0);
  EXPECT_NE(run({"user", "list"}, "KELVOR\n", true).out.find("Eve"), std::string::npos);
  // findUser needs only the machine, so the root is set by hand and no configuration is read.
  sim.m.drives.roots['C' - 'A'] = drive.path;
  std::optional<UserMatch> eve = findUser(sim.m, "EVEPW");
  ASSERT_TRUE(eve);
  EXPECT_EQ(eve->name, "Eve");
}

// Without a master password a set-group-ID run does nothing, and says who
// can set one.
TEST_F(Commands, ASetGroupIdRunWithoutAMasterPasswordSaysWhoSetsIt) {
  // An empty line clears the master password. A user's password is treated differently: there
  // empty input is refused.
  ASSERT_EQ(run({"config", "set", "masterPassword"}, "\n").status, 0);
  std::map<std::string, std::string> before = files();
  // The typed line is empty, as the stored password is. The two must not count as a match, or a
  // drive without a master password would be open to anyone.
  Result r = run({"user", "list"}, "\n", true);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("has no master password yet"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("a member of its group sets it with 'kelvor-admin config set masterPassword'"),
            std::string::npos)
      << r.err;
  // This compares all files, the log of refusals included: where there is no password to guess,
  // nothing is recorded either.
  EXPECT_EQ(files(), before);
}

// A user outside the group guessing at the master password through the
// commands: each wrong one is logged, sent to syslog and followed by the
// pause; the fourth in a row is refused unchecked, the right one too, until
// 30 s after the third. Another user's count is their own.
TEST_F(Commands, GuessesAtTheMasterPasswordAreCountedAndSlowed) {
  test::TempDir dir;
  test::DatagramListener log{dir.path / "log"};
  // If the socket could not be bound, the checks of the sent lines would fail for a reason that
  // has nothing to do with the commands.
  ASSERT_TRUE(log.bound);
  // These settings reach the commands through the copy made in run. The count of wrong guesses is
  // kept on the drive and not in this object, so it lasts from one run to the next.
  guesser.uid = 1000;
  guesser.syslog.send = true;
  guesser.syslog.socket = log.path.string();
  // The guesses come at 10:00:00, 10:00:01 and 10:00:02, and the clock stands at 10:00:03 after
  // the loop. The times worked out below rest on this.
  for (const char* typed : {"guess1\n", "guess2\n", "guess3\n"}) {
    Result r = run({"user", "list"}, typed, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("this needs the master password; nothing done"), std::string::npos) << r.err;
    now += kSecond;
  }
  EXPECT_EQ(pauses, std::vector<Micros>(3, kRefusalPause));
  // The first record has the time of the first guess and shows stars in place of what was typed.
  EXPECT_EQ(drive.read("KELVOR/DENY.LOG").substr(0, kDenyRecordLength), "******  10:00:00  03-15-2027");
  EXPECT_EQ(denyRecords(), 3);
  std::vector<std::string> lines = log.take();
  ASSERT_EQ(lines.size(), 3u);
  // The session is "-" and the terminal empty, as no login stands behind a command. The uid tells
  // who guessed, and attempts counts the wrong guesses in a row.
  EXPECT_NE(lines[2].find("event=refused session=- terminal=\"\" attempts=3 uid=1000 drive="), std::string::npos)
      << lines[2];

  // The lock runs from the third guess at 10:00:02 to 10:00:32. At 10:00:03 that leaves 29
  // seconds, the number in the message. Because the password is not checked at all, there is no
  // further pause, record or syslog line.
  Result fourth = run({"user", "list"}, "kelvor\n", true);
  EXPECT_EQ(fourth.status, 1);
  EXPECT_EQ(fourth.out, "");
  EXPECT_NE(fourth.err.find("none is checked for 29 seconds"), std::string::npos) << fourth.err;
  EXPECT_EQ(pauses.size(), 3u);
  EXPECT_EQ(denyRecords(), 3);
  EXPECT_TRUE(log.take().empty());

  guesser.uid = 1001;
  EXPECT_NE(run({"user", "list"}, "kelvor\n", true).out.find("Guest"), std::string::npos);
  guesser.uid = 1000;
  // 10:00:03 and 29 s make 10:00:32, exactly 30 s after the third guess. The check succeeds at
  // that very second, so the end of the lock is not part of it.
  now += 29 * kSecond;
  EXPECT_NE(run({"user", "list"}, "kelvor\n", true).out.find("Guest"), std::string::npos);
}

// The group mode: C:\KELVOR and its files belong to the group, 2770 and
// 0660 whatever the umask, and the companions are links to the binaries.
TEST_F(Commands, InitWithAGroupGivesTheHomeToIt) {
  // The group of the test process itself is used, because a file's owner may give the file to a
  // group of their own without being root.
  struct group* g = ::getgrgid(::getegid());
  ASSERT_TRUE(g);
  // The name is copied at once: getgrgid returns static storage, which a later group lookup, such
  // as one made by init, may overwrite.
  const std::string name = g->gr_name;
  test::TempDir other;
  // A umask of 022 would take the group's write permission away from files made in the usual
  // manner, so the modes below show that init sets them itself. The umask belongs to the whole
  // process and is put back before the first check, since a failed ASSERT would leave the test
  // early.
  mode_t old = ::umask(022);
  Result r = run({"init", "--demo", "--group", name, other.path.string()});
  ::umask(old);
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat((other.path / "KELVOR").c_str(), &st), 0);
  // The 2 in front is the set-group-ID bit of the directory: on Linux, files made in it later get
  // its group and not that of the user who makes them.
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  EXPECT_EQ(st.st_gid, ::getegid());
  int files = 0;
  for (const auto& e : fs::directory_iterator(other.path / "KELVOR")) {
    SCOPED_TRACE(e.path().string());
    // The links are checked by reading them, not by following them: their targets lie in the
    // binDir given in run, which need not exist where the tests run. They also have no mode of
    // their own to compare.
    if (e.path().extension() == ".EXE") {
      ASSERT_TRUE(e.is_symlink());
      EXPECT_EQ(fs::read_symlink(e.path()).parent_path(), fs::path("/opt/kelvor/bin"));
      continue;
    }
    ++files;
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, ::getegid());
  }
  // The lower bound keeps the loop from passing over an empty directory without having checked a
  // single file.
  EXPECT_GE(files, 4);
  // An unknown group fails with status 1, while an empty group name is a mistake in the command
  // line and gives 2.
  EXPECT_EQ(run({"init", "--group", "no-such-group-kelvor", (other.path / "X").string()}).status, 1);
  EXPECT_EQ(run({"init", "--group", "", (other.path / "Y").string()}).status, 2);
}

// Under umask 000 a plain init makes nothing others may write, and nothing
// of C:\KELVOR others may read; the demonstration's programs are for all to run.
TEST_F(Commands, InitUnderAnOpenUmaskKeepsTheHomeClosed) {
  // The drive's directory does not exist yet, so init creates it and its mode can be checked as
  // well.
  test::TempDir other;
  fs::path dir = other.path / "drive";
  // With a umask of 0 the system removes no permission bits, so each mode below is one that init
  // chose.
  mode_t old = ::umask(0);
  Result r = run({"init", "--demo", dir.string()});
  ::umask(old);
  ASSERT_EQ(r.status, 0) << r.err;
  // lstat looks at the entry itself. A link would show a mode of 0777 on Linux, so the 0750
  // expected of ADMIN.EXE also says that it is no link here, unlike in an init with a group.
  auto mode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(dir), 0755u);
  EXPECT_EQ(mode(dir / "KELVOR"), 0770u);
  EXPECT_EQ(mode(dir / "KELVOR" / "ADMIN.EXE"), 0750u);
  EXPECT_EQ(mode(dir / "KELVOR" / "USER.LOG"), 0660u);
  EXPECT_EQ(mode(dir / "KELVOR" / "KELVOR.CNF"), 0660u);
  EXPECT_EQ(mode(dir / "DEMO"), 0755u);
  EXPECT_EQ(mode(dir / "DEMO" / "LS.BAT"), 0755u);
  EXPECT_EQ(mode(dir / "DEMO" / "WELCOME.TXT"), 0644u);
}

// Items can be named or numbered, 18 being logUnhp, and values are stored in one fixed form: "n"
// becomes "N", "monthly" becomes "Monthly" and the password "boss" becomes "BOSS".
TEST_F(Commands, ConfigurationItemsAndTheMasterPassword) {
  ASSERT_EQ(run({"config", "set", "mainForeground", "12"}).status, 0);
  ASSERT_EQ(run({"config", "set", "18", "n"}).status, 0);
  ASSERT_EQ(run({"config", "set", "eventFrequency", "monthly"}).status, 0);
  ASSERT_EQ(run({"config", "set", "masterPassword"}, "boss\n").status, 0);
  // Called only after the changes, because the configuration is read at this point.
  Kelvor& kv = kelvor();
  EXPECT_EQ(kv.config.mainForeground, 12);
  EXPECT_EQ(kv.config.logUnhp, "N");
  EXPECT_EQ(kv.config.eventFrequency, "Monthly");
  EXPECT_EQ(kv.config.masterPassword, "BOSS");
  EXPECT_EQ(run({"config", "get", "mainforeground"}).out, "12\n");
  // The password itself is never printed by this command, only the fact that there is one.
  EXPECT_EQ(run({"config", "get", "masterPassword"}).out, "(set)\n");
}

// A key has one digit for each level of the menu, so 5119 is entry 9 of sub-menu 511, which is in
// 51, which is in 5. Each sub-menu must be there before something is added to it, hence the order
// of the commands.
TEST_F(Commands, MenuEntriesAddedAndMovedWithTheirSubMenus) {
  ASSERT_EQ(run({"menu", "add", "5", "Tools", "--submenu", "--level", "2"}).status, 0);
  ASSERT_EQ(run({"menu", "add", "51", "More tools", "--submenu"}).status, 0);
  ASSERT_EQ(run({"menu", "add", "511", "Deepest", "--submenu"}).status, 0);
  // The directory is given in small letters and without its last backslash; it is expected back as
  // "C:\UTIL\", and the program as "EDIT.COM".
  ASSERT_EQ(run({"menu", "add", "5119", "Editor", "--dir", "c:\\util", "--program", "edit.com", "--params", "%C /n",
                 "--pause", "--ask", "--level", "4"})
                .status,
            0);
  // An ordinary entry may have four digits, as 5119 has, but a sub-menu may not: its entries would
  // need a fifth.
  Result fourth = run({"menu", "add", "5111", "No fifth level", "--submenu"});
  EXPECT_EQ(fourth.status, 1);
  // The moved key is replaced at the front of all keys beneath it: 51 becomes 6, 511 becomes 61
  // and 5119 becomes 619.
  ASSERT_EQ(run({"menu", "move", "51", "6"}).status, 0);
  Kelvor& kv = kelvor();
  EXPECT_FALSE(lookUpEntry(kv, "51"));
  EXPECT_FALSE(lookUpEntry(kv, "5119"));
  ASSERT_TRUE(lookUpEntry(kv, "6"));
  // A sub-menu is an entry whose directory is the word "NEXT".
  EXPECT_EQ(lookUpEntry(kv, "6")->directory, "NEXT");
  std::optional<CatalogueEntry> editor = lookUpEntry(kv, "619");
  ASSERT_TRUE(editor);
  // Title and parameters come back padded with blanks to 25 and 30 characters, so the expected
  // values are padded too. The last two fields are the answers set by --pause and --ask.
  EXPECT_EQ(*editor,
            (CatalogueEntry{field("Editor", 25), "C:\\UTIL\\", "EDIT.COM", field("%C /n", 30), "4", "Y", "Y"}));
  // A move that would take the sub-menu's deepest entry to a fifth level.
  EXPECT_EQ(run({"menu", "move", "6", "71"}).status, 1);
  // The deepest entry goes first, because a sub-menu that still holds entries cannot be removed.
  ASSERT_EQ(run({"menu", "remove", "619"}).status, 0);
  ASSERT_EQ(run({"menu", "remove", "61"}).status, 0);
  ASSERT_EQ(run({"menu", "remove", "6"}).status, 0);
  EXPECT_FALSE(lookUpEntry(kv, "6"));
}

TEST_F(Commands, ReportsByMonthWithTotals) {
  // Two sessions in March, one kept from February; a run of two programs.
  drive.write("KELVOR/UNHU.LOG",
              field("EVE", 25) + "09:3111:45 2.2 03-01-2027" + field("* EVE", 25) + "12:0012:30 .5  03-02-2027");
  // The .OLD file belongs to the same log and holds the older records. A report reads it before
  // the .LOG file, which is why BOB comes first in the list below.
  drive.write("KELVOR/UNHU.OLD", field("BOB", 25) + "09:0010:00 1   02-27-2027");
  drive.write("KELVOR/UNHP.LOG", field("EDIT.COM", 12) + "09:3510:05 .5  03-01-2027" + field("EVE", 25) +
                                     field("EDIT.COM", 12) + "11:0011:30 .5  03-01-2027" + field("BOB", 25) +
                                     field("LS.BAT", 12) + "11:0011:00 0   03-01-2027" + field("BOB", 25));
  drive.write("KELVOR/DENY.LOG", field("****", 8) + "09:30:00  03-01-2027");
  // 2.2 and .5 hours make 2.7. The record marked "* EVE" is counted under EVE in the totals, while
  // the full list further down keeps the mark.
  Result march = run({"report", "sessions", "--month", "03-2027", "--totals", "--csv"});
  EXPECT_EQ(march.status, 0);
  EXPECT_EQ(march.out, "user,hours,count\nEVE,2.7,2\n");
  Result all = run({"report", "sessions", "--csv"});
  EXPECT_EQ(all.out,
            "user,date,login,logoff,hours\nBOB,02-27-2027,09:00,10:00,1.0\nEVE,03-01-2027,09:31,11:45,2.2\n"
            "* EVE,03-02-2027,12:00,12:30,0.5\n");
  Result programs = run({"report", "programs", "--totals", "--csv"});
  EXPECT_EQ(programs.out, "program,hours,count\nEDIT.COM,1.0,2\nLS.BAT,0.0,1\n");
  // All the runs are in March, so February still gives a line for the total, with 0.0 hours and a
  // count of 0.
  Result text = run({"report", "programs", "--month", "02-2027", "--totals"});
  EXPECT_NE(text.out.find("All                       0.0     0"), std::string::npos) << text.out;
  Result denied = run({"report", "denied", "--csv"});
  EXPECT_EQ(denied.out, "date,time,password\n03-01-2027,09:30:00,****\n");
}

// 2200 sessions of 99999 hours pass 2^31 tenths: the sums stay right and
// the hours column widens for them.
TEST_F(Commands, TotalsOfALongLogWidenTheirColumn) {
  // 99999 hours are 999990 tenths, and 2200 times that is 2,199,978,000, more than the
  // 2,147,483,647 a signed 32-bit number can hold. The hours fill all five characters of their
  // field, so there is no blank before them.
  std::string log;
  for (int i = 0; i < 2200; ++i) log += field("EVE", 25) + "09:0010:0099999" + "03-01-2027";
  log += field("BOB", 25) + "09:0010:00 1.5 03-01-2027";
  drive.write("KELVOR/UNHU.LOG", log);
  Result csv = run({"report", "sessions", "--totals", "--csv"});
  EXPECT_EQ(csv.out, "user,hours,count\nBOB,1.5,1\nEVE,219997800.0,2200\n");
  Result text = run({"report", "sessions", "--totals"});
  // "219997801.5" has eleven characters, so the heading and the short rows are expected to be
  // padded to the same wider column.
  EXPECT_NE(text.out.find("Hours by user               Hours       Count\n"
                          "  BOB                       1.5         1\n"
                          "  EVE                       219997800.0 2200\n"
                          "  All                       219997801.5 2201\n"),
            std::string::npos)
      << text.out;
}

// Without --totals a report is the records, with it only the totals: of
// the sessions by user, of the program runs by program.
TEST_F(Commands, AReportIsTheRecordsOrOnlyTheTotals) {
  // The third record has neither a name nor a login time. It appears as "(no login)" in the text
  // form and as empty fields in CSV and JSON.
  drive.write("KELVOR/UNHU.LOG", field("EVE", 25) + "09:3111:45 2.2 03-01-2027" + field("* EVE", 25) +
                                     "12:0012:30 .5  03-02-2027" + field("", 25) + "     12:00 36  03-02-2027");
  drive.write("KELVOR/UNHU.OLD", field("BOB", 25) + "09:0010:00 1   02-27-2027");
  drive.write("KELVOR/UNHP.LOG", field("EDIT.COM", 12) + "09:3510:05 .5  03-01-2027" + field("EVE", 25) +
                                     field("LS.BAT", 12) + "11:0011:00 0   03-01-2027" + field("BOB", 25));
  // The second refusal has an empty password field and an earlier date than the first. The report
  // keeps the order of the file and does not sort by date.
  drive.write("KELVOR/DENY.LOG", field("****", 8) + "09:30:00  03-01-2027" + field("", 8) + "23:59:59  02-28-2027");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The outputs are compared whole, so widths and trailing blanks count. The totals are sorted by
  // name with the empty name first, and only the text form ends in an "All" row: 36.0 + 1.0 + 2.7
  // = 39.7. A month without records gives no output at all in JSON.
  const Case cases[] = {
      {{"sessions"},
       "User                      Date       Login Logoff Hours\n"
       "BOB                       02-27-2027 09:00 10:00  1.0\n"
       "EVE                       03-01-2027 09:31 11:45  2.2\n"
       "* EVE                     03-02-2027 12:00 12:30  0.5\n"
       "(no login)                03-02-2027       12:00  36.0\n"},
      {{"sessions", "--totals"},
       "Hours by user               Hours   Count\n"
       "  (no login)                36.0    1\n"
       "  BOB                       1.0     1\n"
       "  EVE                       2.7     2\n"
       "  All                       39.7    4\n"},
      {{"sessions", "--csv", "--month", "03-2027"},
       "user,date,login,logoff,hours\nEVE,03-01-2027,09:31,11:45,2.2\n* EVE,03-02-2027,12:00,12:30,0.5\n"
       ",03-02-2027,,12:00,36.0\n"},
      {{"sessions", "--totals", "--csv", "--month", "02-2027"}, "user,hours,count\nBOB,1.0,1\n"},
      {{"programs"},
       "Program      User                      Date       Start End   Hours\n"
       "EDIT.COM     EVE                       03-01-2027 09:35 10:05 0.5\n"
       "LS.BAT       BOB                       03-01-2027 11:00 11:00 0.0\n"},
      {{"programs", "--totals"},
       "Hours by program            Hours   Count\n"
       "  EDIT.COM                  0.5     1\n"
       "  LS.BAT                    0.0     1\n"
       "  All                       0.5     2\n"},
      {{"programs", "--csv"},
       "program,user,date,start,end,hours\nEDIT.COM,EVE,03-01-2027,09:35,10:05,0.5\nLS.BAT,BOB,03-01-2027,11:00,11:00,"
       "0.0\n"},
      {{"denied"},
       "Date       Time     Password\n03-01-2027 09:30:00 ****\n02-28-2027 23:59:59 \n2 refused password(s)\n"},
      {{"denied", "--month", "02-2027", "--csv"}, "date,time,password\n02-28-2027,23:59:59,\n"},
      // JSON: the names of the CSV heading, one object a line and no heading; hours a number.
      {{"sessions", "--json", "--month", "03-2027"},
       "{\"user\":\"EVE\",\"date\":\"03-01-2027\",\"login\":\"09:31\",\"logoff\":\"11:45\",\"hours\":2.2}\n"
       "{\"user\":\"* EVE\",\"date\":\"03-02-2027\",\"login\":\"12:00\",\"logoff\":\"12:30\",\"hours\":0.5}\n"
       "{\"user\":\"\",\"date\":\"03-02-2027\",\"login\":\"\",\"logoff\":\"12:00\",\"hours\":36.0}\n"},
      {{"sessions", "--totals", "--json"},
       "{\"user\":\"\",\"hours\":36.0,\"count\":1}\n{\"user\":\"BOB\",\"hours\":1.0,\"count\":1}\n"
       "{\"user\":\"EVE\",\"hours\":2.7,\"count\":2}\n"},
      {{"programs", "--json"},
       "{\"program\":\"EDIT.COM\",\"user\":\"EVE\",\"date\":\"03-01-2027\",\"start\":\"09:35\",\"end\":\"10:05\","
       "\"hours\":0.5}\n"
       "{\"program\":\"LS.BAT\",\"user\":\"BOB\",\"date\":\"03-01-2027\",\"start\":\"11:00\",\"end\":\"11:00\","
       "\"hours\":0.0}\n"},
      {{"programs", "--totals", "--json", "--month", "03-2027"},
       "{\"program\":\"EDIT.COM\",\"hours\":0.5,\"count\":1}\n{\"program\":\"LS.BAT\",\"hours\":0.0,\"count\":1}\n"},
      {{"denied", "--json"},
       "{\"date\":\"03-01-2027\",\"time\":\"09:30:00\",\"password\":\"****\"}\n"
       "{\"date\":\"02-28-2027\",\"time\":\"23:59:59\",\"password\":\"\"}\n"},
      {{"denied", "--json", "--month", "01-2027"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"report"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(args));
    Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  // Refused passwords have no hours, so asking for their totals is a mistake in the command line
  // and not an empty report.
  Result denied = run({"report", "denied", "--totals"});
  EXPECT_EQ(denied.status, 2);
  EXPECT_NE(denied.err.find("no hours to total"), std::string::npos) << denied.err;
  Result both = run({"report", "sessions", "--csv", "--json"});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.out, "");
}

// A JSON string holds any name of the drive: quotes and backslashes escaped,
// every byte that is not printable ASCII the \u escape of its glyph.
TEST_F(Commands, JsonStringsEscapeEveryByteOfCodePage437) {
  drive.write("KELVOR/UNHU.LOG", field("ROS\x82 \"R\" \\\x01\x7f\xdb", 25) + "09:3111:45 2.2 03-01-2027");
  Result r = run({"report", "sessions", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"user\":\"ROS\\u00e9 \\\"R\\\" \\\\\\u263a\\u2302\\u2588\",\"date\":\"03-01-2027\",\"login\":\"09:31\","
            "\"logoff\":\"11:45\",\"hours\":2.2}\n");
}

// Logs longer than one block of the reads: every record counts once, and a
// bad record far in is refused before a line of the report is printed.
TEST_F(Commands, LongLogsAreReportedWholeAndABadRecordStopsThemBeforeAnyLine) {
  // The six names take turns, with both marks and the empty name among them. Without their marks
  // they come down to four users, so the totals must merge records scattered over the whole file.
  const char* names[] = {"ANN", "* ANN", "-ERROR- BOB", "BOB", "CHRIS EVANS", ""};
  std::string log;
  std::map<std::string, std::pair<int, int>> expected;  // user: tenths, count
  for (int i = 0; i < 12000; ++i) {
    std::string name = names[i % 6];
    int tenths = i % 50;
    // Writes the hours as the log has them, with no zero before the point and no point after whole
    // hours: 7 tenths give " .7", 25 give " 2.5" and 20 give " 2".
    std::string hours = tenths % 10 ? " " + (tenths < 10 ? std::string() : std::to_string(tenths / 10)) + "." +
                                          std::to_string(tenths % 10)
                                    : " " + std::to_string(tenths / 10);
    log += field(name, 25) + "09:0010:00" + field(hours, 5) + "03-01-2027";
    // The same stripping of marks as the report is expected to do, written out separately here so
    // that the test does not lean on the code it checks.
    std::string user = name.rfind("* ", 0) == 0         ? name.substr(2)
                       : name.rfind("-ERROR- ", 0) == 0 ? name.substr(8)
                                                        : name;
    expected[user].first += tenths;
    expected[user].second += 1;
  }
  drive.write("KELVOR/UNHU.LOG", log);
  std::string csv = "user,hours,count\n";
  // The map yields its users in sorted order with the empty name first, which is the order of the
  // report's rows.
  for (const auto& [user, t] : expected)
    csv += user + "," + std::to_string(t.first / 10) + "." + std::to_string(t.first % 10) + "," +
           std::to_string(t.second) + "\n";
  EXPECT_EQ(run({"report", "sessions", "--totals", "--csv"}).out, csv);
  Result all = run({"report", "sessions", "--csv"});
  // 12000 records and the heading.
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 12001);
  // The third record, i = 2, has 2 tenths and keeps its mark in the list; the plain BOB of i = 3
  // follows directly after it.
  EXPECT_NE(all.out.find("\n-ERROR- BOB,03-01-2027,09:00,10:00,0.2\nBOB,"), std::string::npos);

  // Record 11000 counted from 1 starts at 10999 * 50. Its date follows 25 + 5 + 5 + 5 = 40
  // characters of name, times and hours. The new text has the same ten characters, so the records
  // after it stay in place and only this one is bad.
  log.replace(10999 * 50 + 40, 10, "03-01-20X7");
  drive.write("KELVOR/UNHU.LOG", log);
  // The first element names its type, as the loop cannot work out a type from braces alone.
  for (std::vector<std::string> args : {std::vector<std::string>{"report", "sessions"},
                                        {"report", "sessions", "--csv"},
                                        {"report", "sessions", "--totals"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    Result r = run(args);
    EXPECT_EQ(r.status, 1);
    // Nearly 11000 good records come before the bad one, so an empty output shows that the file
    // was checked before printing began.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("UNHU.LOG is not a Kelvor log: record 11000 has no date"), std::string::npos) << r.err;
  }
}

// The records Kelvor writes, read back by the reports: names cut to 25 with
// their marks, times cut to hh:mm, and PNH.LOG's runs without a user when it
// is the only program-use log that holds any.
TEST_F(Commands, KelvorsOwnRecordsAreWhatTheReportsRead) {
  // Gives the simulated machine the test's drive, so the records appended through it land in the
  // files the commands read.
  sim.m.drives.roots['C' - 'A'] = drive.path;
  const std::string longName = "Maximilian Alexander Schmidt-Weber";
  // With its mark the name is cut to 25 characters, "* MAXIMILIAN ALEXANDER SC". The totals drop
  // the mark and keep the other 23. From 09:31:05 to 11:45:59 are 2 h 14 min 54 s, written as 2.2.
  appendRecord(sim.m, "C:\\KELVOR\\UNHU.LOG",
               sessionRecord("* " + longName, "09:31:05", "11:45:59",
                             durationText("09:31:05", "03-01-2027", "11:45:59", "03-01-2027"), "03-01-2027"),
               Rounding::Nearest);
  appendRecord(sim.m, "C:\\KELVOR\\UNHU.LOG", sessionRecord("", "", "00:20:00", " 24.3", "03-02-2027"),
               Rounding::Nearest);
  // A run over midnight: 23:50 to 00:20 counts as 0.5 hours because both dates go into the
  // duration. The record has the date of its end.
  ProgramUse run1{"EDIT.COM",   "23:50:00",
                  "00:20:00",   durationText("23:50:00", "03-01-2027", "00:20:00", "03-02-2027"),
                  "03-02-2027", "eve"};
  // The user comes last in a program-use record, so cutting it to the shorter length leaves the
  // record without one.
  appendRecord(sim.m, "C:\\KELVOR\\PNH.LOG", programUseRecord(run1).substr(0, kPnhRecordLength), Rounding::Nearest);
  EXPECT_EQ(run({"report", "sessions", "--csv"}).out,
            "user,date,login,logoff,hours\n* MAXIMILIAN ALEXANDER SC,03-01-2027,09:31,11:45,2.2\n"
            ",03-02-2027,,00:20,24.3\n");
  EXPECT_EQ(run({"report", "sessions", "--totals", "--csv"}).out,
            "user,hours,count\n,24.3,1\nMAXIMILIAN ALEXANDER SC,2.2,1\n");
  EXPECT_EQ(run({"report", "programs", "--csv"}).out,
            "program,user,date,start,end,hours\nEDIT.COM,,03-02-2027,23:50,00:20,0.5\n");
  EXPECT_EQ(run({"report", "programs", "--totals", "--csv"}).out, "program,hours,count\nEDIT.COM,0.5,1\n");
  // Once PNHU.LOG holds a record, the report takes the runs from it and no longer from PNH.LOG.
  // The same run is in both, so reading both would list it twice.
  appendRecord(sim.m, "C:\\KELVOR\\PNHU.LOG", programUseRecord(run1), Rounding::Nearest);
  EXPECT_EQ(run({"report", "programs", "--csv"}).out,
            "program,user,date,start,end,hours\nEDIT.COM,EVE,03-02-2027,23:50,00:20,0.5\n");
}

// A user is added without the user file being loaded: the name and the
// password are looked for through a file of many blocks, the whole file is
// checked first, and the new record is appended to the bytes that were there.
TEST_F(Commands, AUserIsAddedToALargeFileAsItsLastRecord) {
  // The users are P0 to P11999 by password and "User 0" to "User 11999" by name, so each password
  // and name is unique and a match far into the file can be picked at will.
  std::string users;
  for (int i = 0; i < 12000; ++i)
    users += userRecordBytes(UserRecord{"P" + std::to_string(i), static_cast<char>('0' + i % 10),
                                        "User " + std::to_string(i)},
                             7);
  struct Case {
    std::string name, input, message;
    size_t badLevelAt = 0;  // a record whose level is spoilt, from 1
  };
  // The first name is refused before a password is asked for, so its input is empty. "User 5"
  // exists too, yet the bad level in record 11999 is what gets reported: the check of the whole
  // file comes before the search for the name.
  const Case refused[] = {
      {"uSER 11000", "", "there is a user \"User 11000\" already"},
      {"Someone", "p11500\n", "another user has this password"},
      {"User 5", "NEWPW\n", "record 11999 has no level digit", 11999},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    std::string bytes = users;
    // A record has 44 bytes and its level is at offset 8. For record 11999, counted from 1, that
    // is 11998 * 44 + 8 = 527920.
    if (c.badLevelAt) bytes[(c.badLevelAt - 1) * 44 + 8] = 'x';
    drive.write("KELVOR/USER.LOG", bytes);
    Result r = run({"user", "add", c.name}, c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(drive.read("KELVOR/USER.LOG"), bytes);
  }
  // The last case left a spoilt file behind, so the good one is written again first.
  drive.write("KELVOR/USER.LOG", users);
  ASSERT_EQ(run({"user", "add", "--level", "4", "User 12000"}, "p12000\n").status, 0);
  // Comparing all the bytes shows both that the old records are untouched and that the new one
  // follows them directly, with its password in capitals.
  EXPECT_EQ(drive.read("KELVOR/USER.LOG"), users + userRecordBytes(UserRecord{"P12000", '4', "User 12000"}, 7));
  // And into a file that is not there yet.
  fs::remove(drive.path / "KELVOR/USER.LOG");
  ASSERT_EQ(run({"user", "add", "Eve"}, "evepw\n").status, 0);
  EXPECT_EQ(drive.read("KELVOR/USER.LOG"), userRecordBytes(UserRecord{"EVEPW", '0', "Eve"}, 7));
}

// What a menu entry of a host program comes to: a script on the drive,
// 0755 as the kiosk user needs it whatever the umask, that hands the program
// its arguments as they were given and the entry's parameters after them.
TEST_F(Commands, AnEntryForAProgramOfThisMachineRunsItThroughAScript) {
  // The program lies outside the drive, as one of the host would. It prints each argument in
  // brackets, so an argument split in two or joined with another can be seen.
  test::TempDir host;
  const fs::path echo = host.path / "echo-args";
  host.write("echo-args", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
  fs::permissions(echo, fs::perms::owner_all);
  // A umask of 077 would take from others the read and execute permission they need, so the 0755
  // below must come from the command itself.
  mode_t old = ::umask(077);
  Result r = run({"menu", "add", "5", "Echo", "--run", echo.string(), "--args", "-x 'two words' \"$HOME\" `id` ;*",
                  "--params", "%C"});
  Result nested =
      run({"menu", "add", "6", "Nested", "--run", echo.string(), "--dir", "c:\\tools\\net", "--program", "echo.bat"});
  Result again = run({"menu", "add", "7", "Same script", "--run", echo.string(), "--dir", "C:\\TOOLS\\NET\\"});
  ::umask(old);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(nested.status, 0) << nested.err;
  ASSERT_EQ(again.status, 0) << again.err;  // the script there is the one it would write
  auto mode = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  // Each argument stands in single quotes, where the shell expands nothing. "$@" at the end passes
  // on what the menu adds, so the entry's parameters follow the fixed arguments.
  const std::string script = "#!/bin/sh\nexec '" + echo.string() + "' '-x' 'two words' '$HOME' '`id`' ';*' \"$@\"\n";
  EXPECT_EQ(drive.read("BIN/ECHO-ARG.BAT"), script);
  for (const char* p : {"BIN", "BIN/ECHO-ARG.BAT", "TOOLS", "TOOLS/NET", "TOOLS/NET/ECHO.BAT"})
    EXPECT_EQ(mode(drive.path / p), 0755u) << p;
  std::vector<std::string> leftovers;
  for (const auto& e : fs::recursive_directory_iterator(drive.path / "TOOLS")) leftovers.push_back(e.path().string());
  EXPECT_EQ(leftovers.size(), 3u);  // NET, ECHO.BAT and ECHO-ARG.BAT: no temporary file stays
  Kelvor& kv = kelvor();
  ASSERT_TRUE(lookUpEntry(kv, "5"));
  EXPECT_EQ(lookUpEntry(kv, "5")->directory, "C:\\BIN\\");
  EXPECT_EQ(lookUpEntry(kv, "5")->programFile, "ECHO-ARG.BAT");
  EXPECT_EQ(lookUpEntry(kv, "6")->directory + lookUpEntry(kv, "6")->programFile, "C:\\TOOLS\\NET\\ECHO.BAT");
  EXPECT_EQ(lookUpEntry(kv, "7")->programFile, "ECHO-ARG.BAT");
  // Run as the menu runs it: nothing in the arguments is expanded.
  std::string command = "'" + (drive.path / "BIN/ECHO-ARG.BAT").string() + "' 'the entry'";
  // popen runs the line through a shell, so the path is quoted, and 'the entry' must arrive as one
  // argument.
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_TRUE(p);
  char buf[256] = {};
  // One byte less than the buffer is read at most, and the string below is made from the count
  // returned.
  size_t n = std::fread(buf, 1, sizeof buf - 1, p);
  ::pclose(p);
  EXPECT_EQ(std::string(buf, n), "[-x][two words][$HOME][`id`][;*][the entry]");
}

// The script is written only within the drive, and never over a file there.
TEST_F(Commands, AScriptGoesNowhereElseAndReplacesNothing) {
  // OUT is a link on the drive that leads to a directory outside it. A path through it must be
  // refused, even though the DOS name looks like any other.
  test::TempDir elsewhere;
  fs::create_directory_symlink(elsewhere.path, drive.path / "OUT");
  drive.write("BIN/DATE.BAT", "#!/bin/sh\necho mine\n");
  std::map<std::string, std::string> before = files();
  Result out = run({"menu", "add", "5", "Out", "--run", "/bin/sh", "--dir", "C:\\OUT\\"});
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.err.find("cannot reach C:\\OUT"), std::string::npos) << out.err;
  // Checked directly, because files() does not follow links to directories and would miss a script
  // written there.
  EXPECT_TRUE(fs::is_empty(elsewhere.path));
  // DATE.BAT exists with other contents, so it must be neither overwritten nor used for the entry.
  Result taken = run({"menu", "add", "5", "Date", "--run", "/bin/sh", "--program", "DATE.BAT"});
  EXPECT_EQ(taken.status, 1);
  EXPECT_NE(taken.err.find("C:\\BIN\\DATE.BAT is there already"), std::string::npos) << taken.err;
  // The same script, but one that others may change, or in a directory they may write.
  drive.write("BIN/SH.BAT", "#!/bin/sh\nexec '/bin/sh' \"$@\"\n");
  // The contents are just what the command would write, but the group may change the file. Equal
  // contents alone are therefore not enough for the script to be used again.
  fs::permissions(drive.path / "BIN/SH.BAT", fs::perms::owner_all | fs::perms::group_all);
  fs::create_directory(drive.path / "OPEN");
  fs::permissions(drive.path / "OPEN", fs::perms::all);
  // Taken anew, because SH.BAT has been added since the first snapshot.
  before = files();
  Result open = run({"menu", "add", "5", "Shell", "--run", "/bin/sh"});
  EXPECT_EQ(open.status, 1);
  EXPECT_NE(open.err.find("others may change it"), std::string::npos) << open.err;
  Result openDir = run({"menu", "add", "5", "Shell", "--run", "/bin/sh", "--dir", "C:\\OPEN\\"});
  EXPECT_EQ(openDir.status, 1);
  EXPECT_NE(openDir.err.find("others may write C:\\OPEN"), std::string::npos) << openDir.err;
  EXPECT_TRUE(fs::is_empty(drive.path / "OPEN"));
  EXPECT_EQ(files(), before);
  // After four refusals there is no entry 5: when the script cannot be placed, the menu stays as
  // it was.
  EXPECT_FALSE(lookUpEntry(kelvor(), "5"));
}

// An entry of a program not on the drive is made, with a warning that says
// how to put one there.
TEST_F(Commands, AnEntryOfAProgramNotOnTheDriveIsWarnedOf) {
  // The warning goes to standard error while the status stays 0, so a calling script does not take
  // it for a failure.
  Result missing = run({"menu", "add", "5", "Editor", "--dir", "C:\\UTIL\\", "--program", "EDIT.COM"});
  EXPECT_EQ(missing.status, 0);
  EXPECT_NE(missing.err.find("warning: C:\\UTIL\\EDIT.COM is not on the drive"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("--run"), std::string::npos);
  // "ls.bat" in small letters is found as the drive's LS.BAT, so this entry causes no warning.
  Result there = run({"menu", "add", "6", "List", "--dir", "C:\\DEMO\\", "--program", "ls.bat"});
  EXPECT_EQ(there.status, 0);
  EXPECT_EQ(there.err, "");
  EXPECT_TRUE(lookUpEntry(kelvor(), "5"));
}

TEST_F(Commands, TheDriveMayFollowTheCommand) {
  // A plain init without --demo creates no users, so Otto is the only one listed on this drive.
  test::TempDir other;
  ASSERT_EQ(run({"init", other.path.string()}).status, 0);
  ASSERT_EQ(run({"user", "add", "--drive", other.path.string(), "Otto"}, "ottopw\n").status, 0);
  EXPECT_EQ(run({"user", "list", "--drive=" + other.path.string()}).out, "Level  Name\n0      Otto\n");
  // With --drive given twice, before and after the command, the last one counts.
  EXPECT_EQ(run({"--drive", drive.path.string(), "user", "list", "--csv", "--drive", other.path.string()}).out,
            "level,name\n0,Otto\n");
  // After "--" it is a word like any other: here the title of an entry.
  ASSERT_EQ(run({"menu", "add", "5", "--", "--drive", "--submenu"}).status, 2);
  // None of the commands above may have touched the fixture's own drive.
  EXPECT_EQ(run({"user", "list"}).out.find("Otto"), std::string::npos);
}

TEST_F(Commands, HelpIsOnStandardOutput) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"user", "--help"}}) {
    Result r = run(args);
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 looks at the start of the text only, so this tests that the output
    // begins with the usage line.
    EXPECT_EQ(r.out.rfind("Usage: kelvor-admin", 0), 0u);
    EXPECT_EQ(r.err, "");
  }
  Result v = run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("kelvor-admin ", 0), 0u);
}

}  // namespace
}  // namespace kelvor
