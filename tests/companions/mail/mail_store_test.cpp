/*
 * Checks the mail files themselves, on a temporary drive: KELVOR/MAIL.NDX holds 80-byte records,
 * and each names a text file under KELVOR/MAIL. sendMail adds both, readMailIndex lists the
 * records, and readMessage and deleteMail work from a record taken from such a list, which may be
 * out of date by then. Raw bytes are compared as well as parsed results, since the layout matters.
 * The last two tests fork processes that share only the drive, to check that sends, reads and
 * deletes do not disturb each other.
 */
#include "companions/mail/mail_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "session/password.h"
#include "support/test_support.h"
#include "system/files.h"

namespace kelvor::mail {
namespace {

using test::SimMachine;

// Builds one user file record. The password is padded to 8 characters before it is scrambled, then
// come the level, the name in 25 characters and 10 blanks.
std::string userRecord(const std::string& password, char level, const std::string& name) {
  return scramblePassword(field(password, 8)) + std::string(1, level) + field(name, 25) + field("", 10);
}

struct MailDrive : SimMachine {
  MailDrive() { drive.write("KELVOR/USER.LOG", userRecord("A", '1', "SMITH") + userRecord("B", '2', "JONES")); }
  std::string index() const { return drive.read("KELVOR/MAIL.NDX"); }
};

// Runs `work` in `n` child processes, each on a machine of its own over the same drive.
template <typename Work>
void inProcesses(const std::filesystem::path& root, int n, Work work) {
  // All children are started before the first wait, so they really overlap. `work` gets the
  // child's number, 0 to n - 1, and reports success by returning true.
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must not return into the test: it leaves through _exit, which runs no destructors,
    // so the temporary drive is not removed under the other processes.
    if (pid == 0) {
      SimBackend b;
      Machine m(b);
      // Roots are indexed by drive letter, so this is entry 2, drive C.
      m.drives.roots['C' - 'A'] = root;
      // Stays 1 if `work` throws, so an exception counts as a failure in the parent.
      int code = 1;
      try {
        code = work(m, i) ? 0 : 1;
      } catch (...) {
      }
      ::_exit(code);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status, so WIFEXITED is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process failed";
  }
}

TEST(MailStore, SendReadDeleteRoundTrip) {
  MailDrive d;
  // A fixed clock makes the date and time in the record predictable.
  d.backend.clock = fromDateTime(2024, 3, 14, 9, 5, 7);
  EXPECT_TRUE(readMailIndex(d.m).empty()) << "no index yet: no mail, and nothing made";
  EXPECT_FALSE(std::filesystem::exists(d.drive.path / "KELVOR/MAIL.NDX"));

  ASSERT_EQ(sendMail(d.m, "JONES", "SMITH", "Lunch", {"At noon?", "", "  J."}), "");
  ASSERT_EQ(sendMail(d.m, "SMITH", "All Users", "Fire drill", {"Friday 3pm"}), "");
  std::string index = d.index();
  ASSERT_EQ(index.size(), 160u);
  EXPECT_EQ(index.substr(0, 80), field("SMITH", 25) + field("JONES", 25) + "03-14-2024" + "09:05:07  " + "00000001  ");
  EXPECT_EQ(index.substr(80, 9), "All Users");

  std::vector<MailRecord> records = readMailIndex(d.m);
  ASSERT_EQ(records.size(), 2u);
  std::optional<MailMessage> msg = readMessage(d.m, records[0]);
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->subject, "Lunch");
  // The empty line in the middle and the leading blanks of the last line are part of the text and
  // must survive.
  EXPECT_EQ(msg->lines, (std::vector<std::string>{"At noon?", "", "  J."}));
  EXPECT_EQ(msg->record, records[0]);

  ASSERT_TRUE(deleteMail(d.m, records[0]));
  // The second record moves from byte 80 to byte 0 without being rewritten in any other way.
  EXPECT_EQ(d.index(), index.substr(80)) << "the other record stays, byte for byte";
  EXPECT_FALSE(readMessage(d.m, records[0])) << "its text is gone with it";
  EXPECT_FALSE(deleteMail(d.m, records[0])) << "a second delete finds nothing";
  EXPECT_TRUE(readMessage(d.m, records[1]));

  // Names are never used again: a reader with an old index cannot open another message as the deleted one.
  ASSERT_EQ(sendMail(d.m, "JONES", "SMITH", "Again", {}), "");
  // One record was left before this send, so a name made from the record count would be 00000002,
  // which is in use. The expected name is 00000003.
  records = readMailIndex(d.m);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].file, "00000003");
  msg = readMessage(d.m, records[1]);
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->subject, "Again");
  EXPECT_TRUE(msg->lines.empty());
}

// A mail directory that is a link (off the drive, or dangling) is never
// used: reading, deleting and sending stop with the reason, and nothing off
// the drive is read, removed or made. (The resolver's error once became the
// path "/00000001.MSG".)
TEST(MailStore, AMailDirectoryThatIsALinkStopsEveryOperation) {
  // Lives through both rounds, so the second one also starts with a message file lying here.
  test::TempDir outside;
  for (bool dangling : {false, true}) {
    MailDrive d;
    ASSERT_EQ(sendMail(d.m, "JONES", "SMITH", "Lunch", {"At noon?"}), "");
    // Taken while the directory is still a real one, so the read and delete below get a valid
    // record and can fail only because of the link.
    std::vector<MailRecord> records = readMailIndex(d.m);
    ASSERT_EQ(records.size(), 1u);
    std::string message = d.drive.read("KELVOR/MAIL/00000001.MSG");
    std::filesystem::path mail = d.drive.path / "KELVOR" / "MAIL";
    std::filesystem::remove_all(mail);
    // The same message waits behind the link: a read that followed it would succeed, and a delete
    // that followed it would remove this copy.
    outside.write("00000001.MSG", message);
    std::filesystem::create_directory_symlink(dangling ? outside.path / "NONE" : outside.path, mail);
    std::string index = d.index();

    // Expects `op` to leave by ProgramExit with code 1 and the reason. A normal return is reported
    // as a failure, with the round it happened in.
    auto stops = [&](const std::function<void()>& op, const char* what) {
      try {
        op();
        ADD_FAILURE() << what << " went on (dangling " << dangling << ")";
      } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 1);
        EXPECT_NE(e.message.find("The mail directory cannot be reached"), std::string::npos) << e.message;
      }
    };
    stops([&] { readMessage(d.m, records[0]); }, "readMessage");
    stops([&] { deleteMail(d.m, records[0]); }, "deleteMail");
    // Sending reports the reason as its return value, where the other two throw.
    EXPECT_NE(sendMail(d.m, "SMITH", "JONES", "Re", {}), "");
    EXPECT_EQ(d.index(), index) << "the index is untouched";
    EXPECT_EQ(outside.read("00000001.MSG"), message);
    // 00000002 is the name the refused message would have been given.
    EXPECT_FALSE(std::filesystem::exists(outside.path / "00000002.MSG"));
    EXPECT_FALSE(std::filesystem::exists(outside.path / "NONE"));
    EXPECT_FALSE(std::filesystem::exists("/00000001.MSG"));
  }
}

TEST(MailStore, AFullLengthNameIsKeptWhole) {
  MailDrive d;
  const std::string name = "Bartholomew Featherstonex";
  ASSERT_EQ(name.size(), 25u);
  d.drive.write("KELVOR/USER.LOG", userRecord("A", '1', name) + userRecord("B", '2', "JONES"));
  EXPECT_EQ(userNames(d.m), (std::vector<std::string>{name, "JONES"}));
  ASSERT_EQ(sendMail(d.m, name, name, "To myself", {"x"}), "");
  // A 25-character name fills its field, so recipient and sender stand side by side with no blank
  // between them.
  EXPECT_EQ(d.index().substr(0, 50), name + name);
  std::vector<MailRecord> r = readMailIndex(d.m);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(inMailbox(r[0], MailReader{name, false}));
  EXPECT_TRUE(readMessage(d.m, r[0]));
}

// A record alone does not open a text: its recipient must agree with the message, and its file
// name must be exactly eight digits. The bad names try path parts, an empty name, seven and nine
// digits, and a letter.
TEST(MailStore, ARecordThatDoesNotMatchItsFileIsNotShown) {
  MailDrive d;
  ASSERT_EQ(sendMail(d.m, "JONES", "SMITH", "Private", {"for SMITH only"}), "");
  MailRecord r = readMailIndex(d.m)[0];
  MailRecord forged = r;
  forged.recipient = "JONES";  // a record pointing at someone else's text
  EXPECT_FALSE(readMessage(d.m, forged));
  const char* badNames[] = {"..\\USER", "../x", "", "0000001", "000000012", "0000000a"};
  for (const char* bad : badNames) {
    MailRecord b = r;
    b.file = bad;
    EXPECT_FALSE(readMessage(d.m, b)) << bad;
  }
}

TEST(MailStore, APieceOfARecordAtTheEndIsOverwritten) {
  MailDrive d;
  ASSERT_EQ(sendMail(d.m, "JONES", "SMITH", "one", {}), "");
  // Adds 18 bytes to the 80, as an append cut short would. Only 98 / 80 = 1 record counts, and the
  // next send must start at byte 80, giving 160 bytes in the end and not 178.
  d.drive.write("KELVOR/MAIL.NDX", d.index() + "SMITH   half a rec");
  ASSERT_EQ(readMailIndex(d.m).size(), 1u);
  ASSERT_EQ(sendMail(d.m, "JONES", "SMITH", "two", {}), "");
  EXPECT_EQ(d.index().size(), 160u);
  std::vector<MailRecord> r = readMailIndex(d.m);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(readMessage(d.m, r[1])->subject, "two");
}

// Names come in file order without trailing blanks. The blank name is left out, the second SMITH
// is not repeated, and a missing user file gives an empty list.
TEST(MailStore, UserNames) {
  MailDrive d;
  d.drive.write("KELVOR/USER.LOG", userRecord("A", '1', "SMITH") + userRecord("B", '2', "") +
                                       userRecord("C", '3', "Mary Ann  ") + userRecord("D", '4', "SMITH"));
  EXPECT_EQ(userNames(d.m), (std::vector<std::string>{"SMITH", "Mary Ann"}));
  std::filesystem::remove(d.drive.path / "KELVOR/USER.LOG");
  EXPECT_TRUE(userNames(d.m).empty());
}

// Several sessions write at once while another reads: every message arrives
// once, whole, and the reader never sees a record that is not yet readable.
TEST(MailStore, ConcurrentWritersAndAReader) {
  MailDrive d;
  constexpr int kWriters = 4, kEach = 40;
  std::filesystem::path root = d.drive.path;
  inProcesses(root, kWriters + 1, [](Machine& m, int i) {
    if (i == kWriters) {  // the reader
      // The number of records at the last look. Nobody deletes here, so a shorter list would mean
      // that the reader caught the index half written.
      size_t seen = 0;
      while (seen < kWriters * kEach) {
        std::vector<MailRecord> r = readMailIndex(m);
        if (r.size() < seen) return false;
        for (const MailRecord& rec : r)
          if (!readMessage(m, rec)) return false;
        seen = r.size();
      }
      return true;
    }
    std::string me = i % 2 ? "SMITH" : "JONES";
    for (int n = 0; n < kEach; ++n)
      if (!sendMail(m, me, "All Users", "w" + std::to_string(i) + " n" + std::to_string(n), {"body"}).empty())
        return false;
    return true;
  });
  std::vector<MailRecord> r = readMailIndex(d.m);
  ASSERT_EQ(r.size(), static_cast<size_t>(kWriters * kEach));
  EXPECT_EQ(d.index().size(), r.size() * 80);
  // Sets drop duplicates, so sizes equal to the record count prove that no file name was given out
  // twice and no message arrived twice.
  std::set<std::string> files, subjects;
  for (const MailRecord& rec : r) {
    files.insert(rec.file);
    std::optional<MailMessage> msg = readMessage(d.m, rec);
    ASSERT_TRUE(msg);
    subjects.insert(msg->subject);
  }
  EXPECT_EQ(files.size(), r.size());
  EXPECT_EQ(subjects.size(), r.size());
}

// A delete renames a new index into place while others append: no append may
// land in the file that has just lost its name.
TEST(MailStore, ConcurrentWritersAndDeleters) {
  MailDrive d;
  constexpr int kOld = 40, kWriters = 3, kEach = 30;
  // On a fresh drive these get the names 00000001 to 00000040, which the deleters divide between
  // them.
  for (int n = 0; n < kOld; ++n) ASSERT_EQ(sendMail(d.m, "JONES", "SMITH", "old", {}), "");
  std::filesystem::path root = d.drive.path;
  inProcesses(root, kWriters + 2, [](Machine& m, int i) {
    if (i >= kWriters) {  // two deleters share out the old messages
      // Process 3 takes the even numbers and process 4 the odd ones, 20 each. All old messages
      // were sent before the fork, so one reading of the index finds every one of a deleter's
      // share.
      for (const MailRecord& rec : readMailIndex(m))
        if (rec.recipient == "SMITH" && std::stoi(rec.file) % 2 == i - kWriters) deleteMail(m, rec);
      return true;
    }
    for (int n = 0; n < kEach; ++n)
      if (!sendMail(m, "SMITH", "JONES", "new", {}).empty()) return false;
    return true;
  });
  std::vector<MailRecord> r = readMailIndex(d.m);
  // Exactly the 3 * 30 = 90 new messages must remain. A lost append would give fewer, and an old
  // record brought back would give more.
  EXPECT_EQ(r.size(), static_cast<size_t>(kWriters * kEach));
  for (const MailRecord& rec : r) {
    EXPECT_EQ(rec.recipient, "JONES");
    EXPECT_TRUE(readMessage(d.m, rec));
  }
}

}  // namespace
}  // namespace kelvor::mail
