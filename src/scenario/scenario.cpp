/*
 * Runs a scenario, a text of command lines that sets up drives, clock and settings, starts the
 * program on a simulated machine, feeds it keys and time, and checks what it shows and writes.
 * runScenario() parses the text and hands the lines to a Runner. Its run() executes the lines
 * above start, builds the machine and enters the program; from then on the backend calls script(),
 * which runs lines through the next input line and returns to the program. Lines left when the
 * program ends run afterwards. Errors travel as exceptions, which run() turns into exit codes.
 */
#include "scenario/scenario.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <variant>

#include "app/run.h"
#include "console/date_text.h"
#include "machine/machine.h"
#include "machine/screen_settings.h"
#include "machine/sim/sim_backend.h"
#include "menu/catalogue.h"
#include "scenario/scenario_parse.h"
#include "scenario/scenario_shape.h"
#include "scenario/scenario_text.h"
#include "scenario/screen_svg.h"
#include "session/password.h"
#include "session/user_records.h"
#include "system/files.h"

namespace kelvor {

namespace fs = std::filesystem;

namespace {

// A line that cannot be carried out as written; run() makes it exit code 2. Like Failed and
// ScriptEnd it does not derive from std::exception, so a handler for that type inside the program
// lets it pass up to run().
struct Malformed {
  std::string what;
};
// A check that did not hold: exit code 1, with the screen printed after the message.
struct Failed {
  std::string what;
};
// Thrown by script() when the lines run out while the program is still running. It unwinds
// runKelvor() from within, and run() counts it as success, since a failed check would have ended
// the run earlier.
struct ScriptEnd {};

using Line = ScenarioLine;

// Holds one run of one scenario. The setup lines mostly gather values in the members below, which
// run() turns into files and a machine at the start line; lines that place files act at once.
class Runner {
 public:
  Runner(std::vector<Line> lines, const ScenarioOptions& o) : lines_(std::move(lines)), options_(o) {}
  // The error code overload keeps a failed removal from throwing out of the destructor.
  ~Runner() {
    std::error_code ec;
    for (const fs::path& t : tempDirs_) fs::remove_all(t, ec);
  }

  int run();

  // A row of the command table.
  struct Command {
    std::string_view name;
    ScenarioShape shape;
    // Called with a line whose words already fit the shape, which is why the handlers index words
    // and dereference parsed values without testing them.
    void (Runner::*run)(const Line& l);
  };
  // Every command of docs/scenarios.md.
  static const std::vector<Command>& commands();

 private:
  void start();
  // A fresh temporary directory, removed when the run ends.
  fs::path tempDirectory();
  // Maps drive `letter` to a fresh temporary directory unless --drive named one.
  void mapTempDrive(char letter);
  // Runs lines until one hands control back to the program.
  void script();
  // A line once the program has started.
  void command(const Line& l);
  int number(const std::string& s) const;
  fs::path hostFile(const std::string& dosPath);
  void writeHome();
  std::string screenDump() const;
  void writePicture(const std::string& path) const;
  // The file of a line's path holding its bytes, with the directories on its way.
  fs::path placeFile(const Line& l);
  std::string pageText(int row, int col, size_t n) const;

  // The commands, each run on a line whose words have their command's shape.
  void setClock(const Line& l);
  void setEnv(const Line& l);
  void mapDrive(const Line& l);
  void installHome(const Line& l);
  void installGroupHome(const Line& l);
  void setConfig(const Line& l);
  void writeFile(const Line& l);
  void placeProgram(const Line& l);
  void makeDirectory(const Line& l);
  void placeCompanion(const Line& l);
  void appendUser(const Line& l);
  void placeEntry(const Line& l);
  void startHere(const Line& l);
  void typeText(const Line& l);
  void pressKeys(const Line& l);
  void letTimePass(const Line& l);
  void showScreen(const Line& l);
  void takePicture(const Line& l);
  void expectText(const Line& l);
  void expectAttr(const Line& l);
  void expectCursor(const Line& l);
  void expectTones(const Line& l);
  void expectBeeps(const Line& l);
  void expectFile(const Line& l);
  void expectNoFile(const Line& l);
  void expectExit(const Line& l);

  std::vector<Line> lines_;
  // A copy of the caller's options, because drives mapped during the run are added to it.
  ScenarioOptions options_;
  // The next line to run, shared by run() and script(), so each goes on exactly where the other
  // stopped.
  size_t next_ = 0;
  // The line that error messages name. It points into lines_, which must not change during the
  // run, and is null until the first line is taken.
  const Line* current_ = nullptr;
  std::vector<fs::path> tempDirs_;
  // The time the machine starts with when no clock line stands above start; DATES.LOG takes its
  // default dates from it too.
  Micros clock_ = fromDateTime(1990, 1, 5, 9, 0, 0);
  std::map<std::string, std::string> env_;
  std::vector<std::pair<std::string, std::string>> config_;
  bool home_ = false;
  bool groupHome_ = false;  // C:\KELVOR as kelvor-admin init --group leaves it
  std::map<std::string, std::string> dates_;
  // Declared before machine_, which is built on it, so that the machine is destroyed first.
  std::unique_ptr<SimBackend> backend_;
  std::unique_ptr<Machine> machine_;
  bool ended_ = false;
  // Holds the program's result once ended_ is true; expectExit() tests that first.
  RunResult result_;
};

// A bad number is a fault of the scenario and not a failed check, hence Malformed and exit code 2.
int Runner::number(const std::string& s) const {
  std::optional<int> v = scenarioNumber(s);
  if (!v) throw Malformed{"not a number: " + s};
  return *v;
}

// Compares whole path components, not characters: /t/cd/x is not beneath /t/c, because "cd"
// differs from "c". A path equal to the root counts as beneath it. Both paths should be resolved
// first, as ".." and links are not looked at here.
bool beneath(const fs::path& p, const fs::path& root) {
  auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return r == root.end();
}

// The host file of a scenario's DOS path. Only the letters are matched as
// written; a link on the way that leads off the drive makes the line malformed.
fs::path Runner::hostFile(const std::string& dosPath) {
  std::optional<ScenarioPath> sp = scenarioPath(dosPath);
  if (!sp) throw Malformed{"not a path on a drive: " + dosPath};
  // Drive C is mapped by start() before a file line runs; another letter needs --drive or a drive
  // line above.
  if (!options_.drives.count(sp->drive)) throw Malformed{"drive not mapped: " + dosPath};
  fs::path root = options_.drives[sp->drive];
  fs::path p = root;
  for (const std::string& part : sp->parts) p /= part;
  std::error_code ec;
  // The root is resolved as well, since it may itself be reached through a link and would then not
  // match the resolved path.
  fs::path realRoot = fs::weakly_canonical(root, ec);
  // Resolves links in the part of the path that exists and appends the rest, so a file still to be
  // made passes the test too.
  fs::path real = ec ? fs::path() : fs::weakly_canonical(p, ec);
  if (ec || !beneath(real, realRoot)) throw Malformed{"the path leaves its drive: " + dosPath};
  // The unresolved path goes back; the resolved one served for the test.
  return p;
}

void makeDirectories(const fs::path& dir) {
  std::error_code ec;
  // A directory that already stands there is no error, so callers need not look first.
  fs::create_directories(dir, ec);
  if (ec) throw Malformed{"cannot make " + dir.string() + ": " + ec.message()};
}

void writeBytes(const fs::path& p, const std::string& bytes) {
  std::error_code ec;
  if (fs::is_directory(p, ec)) throw Malformed{"a directory stands there: " + p.string()};
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Closing before the test flushes the buffer, so a write that fails only then, as on a full
  // disk, is still noticed.
  out.close();
  if (!out) throw Malformed{"cannot write " + p.string()};
}

// The whole of a file that must be an ordinary one; nothing when it is not.
std::optional<std::string> readBytes(const fs::path& p) {
  std::error_code ec;
  // Tested before opening, because a directory cannot be read as a file and opening a named pipe
  // could block.
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Called once, after the last line above start, so config, env and clock lines count wherever they
// stand there. KELVOR.CNF is written anew, replacing one placed by a file line.
void Runner::writeHome() {
  fs::path home = hostFile("C:\\KELVOR");
  makeDirectories(home);
  if (groupHome_) {
    // The directory's own group handed down: the mark of an installation
    // drive, which the scenario's user may set on a directory of their own.
    struct stat st {};
    // The mode is read back because chmod can succeed and yet drop the set-group-ID bit when the
    // user is not in the directory's group.
    if (::chmod(home.c_str(), 02770) != 0 || ::stat(home.c_str(), &st) != 0 || (st.st_mode & S_ISGID) == 0)
      throw Malformed{"cannot make " + home.string() + " mode 2770"};
  }
  std::vector<std::pair<std::string, std::string>> items = defaultConfigItems();
  // Applied in the order of the lines, so the last value given for a name wins. A name that is not
  // among the default items is refused.
  for (const auto& [name, value] : config_) {
    bool found = false;
    for (auto& item : items)
      if (item.first == name) item.second = value, found = true;
    if (!found) throw Malformed{"no configuration item " + name};
  }
  writeBytes(home / "KELVOR.CNF", configFileText(items, passwordStep(env_)));
  std::error_code ec;
  // A DATES.LOG placed by an earlier file line is kept, and the two date settings then have no
  // effect.
  if (!fs::exists(home / "DATES.LOG", ec)) {
    std::string today = dosDate(toDateTime(clock_));
    std::string event = dates_.count("lastEventDate") ? dates_["lastEventDate"] : today;
    std::string purge = dates_.count("lastPurgeDate") ? dates_["lastPurgeDate"] : today;
    writeBytes(home / "DATES.LOG", event + "\r\n" + purge + "\r\n");
  }
}

// Writes bytes at an offset of a file, making it and blank-filling any gap.
void placeBytes(const fs::path& p, int64_t offset, const std::string& bytes) {
  makeDirectories(p.parent_path());
  std::error_code ec;
  std::string data;
  if (fs::exists(p, ec)) {
    std::optional<std::string> old = readBytes(p);
    if (!old) throw Malformed{"not a file: " + p.string()};
    data = *old;
  }
  // Offsets count from 0. Placing "X" at offset 4 of a new file makes 5 bytes: four blanks, then
  // the X.
  size_t at = static_cast<size_t>(offset);
  // Grows the data but never cuts it, so bytes behind the placed ones survive.
  if (data.size() < at + bytes.size()) data.resize(at + bytes.size(), ' ');
  data.replace(at, bytes.size(), bytes);
  writeBytes(p, data);
}

void Runner::setClock(const Line& l) {
  clock_ = *scenarioClock(l.words[1], l.words[2]);
  // Before start there is no backend; clock_ alone is set, and run() passes it on when it builds
  // one.
  if (backend_) backend_->setTimeOfDay(clock_);  // the machine's own clock runs on
}

void Runner::mapDrive(const Line& l) {
  mapTempDrive(static_cast<char>(std::toupper(static_cast<unsigned char>(l.words[1][0]))));
}

void Runner::setEnv(const Line& l) {
  // The first equals sign divides, so A=B=C sets A to "B=C". A later line for the same name
  // replaces the value.
  size_t eq = l.words[1].find('=');
  env_[l.words[1].substr(0, eq)] = l.words[1].substr(eq + 1);
}

void Runner::installHome(const Line&) { home_ = true; }

void Runner::installGroupHome(const Line&) { home_ = groupHome_ = true; }

void Runner::setConfig(const Line& l) {
  for (size_t i = 1; i < l.words.size(); ++i) {
    size_t eq = l.words[i].find('=');
    std::string name = l.words[i].substr(0, eq), value = l.words[i].substr(eq + 1);
    // These two are lines of DATES.LOG and not items of KELVOR.CNF; writeHome() would refuse them
    // as unknown names.
    if (name == "lastEventDate" || name == "lastPurgeDate") {
      dates_[name] = value;
    } else {
      config_.emplace_back(name, value);
    }
  }
  // A config line implies home, as its values would otherwise not be written.
  home_ = true;
}

// run() starts the program at this line itself.
void Runner::startHere(const Line&) {}

fs::path Runner::tempDirectory() {
  std::random_device rd;
  fs::path t = fs::temp_directory_path() / ("kelvor-scenario-" + std::to_string(rd()) + std::to_string(rd()));
  makeDirectories(t);
  // Noted for the destructor, which removes it however the run ends.
  tempDirs_.push_back(t);
  return t;
}

void Runner::mapTempDrive(char letter) {
  // A letter already mapped keeps its directory, so repeated calls do no harm and files placed
  // earlier stay in reach.
  if (!options_.drives.count(letter)) options_.drives[letter] = tempDirectory();
}

// Called before each line above start that may touch files, and once more at the start line, so
// drive C exists even if no line asked for it.
void Runner::start() { mapTempDrive('C'); }

// Rows and columns count from 1. The text runs on into the next row past the last column and is
// cut at the end of the page, in which case it comes back shorter than n.
std::string Runner::pageText(int row, int col, size_t n) const {
  std::string s;
  const Page& p = machine_->video.pages[0];
  for (size_t i = 0; i < n; ++i) {
    size_t cell = static_cast<size_t>((row - 1) * kCols + (col - 1)) + i;
    if (cell >= p.size()) break;
    s += static_cast<char>(p[cell].ch);
  }
  return s;
}

std::string Runner::screenDump() const {
  // An error above the start line has no machine to show.
  if (!machine_) return "(not started)\n";
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    char num[8];
    std::snprintf(num, sizeof num, "%2d|", r);
    out += num + screenToUtf8(pageText(r, 1, kCols)) + "|\n";
  }
  return out;
}

// The screen as it stands, as an SVG picture below the pictures' directory.
void Runner::writePicture(const std::string& path) const {
  // The path is checked as text first, then again below with its links resolved.
  if (std::optional<std::string> e = scenarioPictureError(path)) throw Malformed{*e};
  fs::path root = options_.pictureDir.empty() ? fs::path(".") : options_.pictureDir;
  fs::path p = root / path;
  std::error_code ec;
  fs::path realRoot = fs::weakly_canonical(root, ec);
  fs::path real = ec ? fs::path() : fs::weakly_canonical(p, ec);
  // The directory itself is refused too, since a picture needs a file name below it.
  if (ec || !beneath(real, realRoot) || real == realRoot) throw Malformed{"the picture leaves its directory: " + path};
  makeDirectories(p.parent_path());
  writeBytes(p, screenSvg(machine_->video));
}

void Runner::showScreen(const Line&) { std::cout << screenDump(); }

void Runner::expectExit(const Line& l) {
  int code = number(l.words[1]);
  if (!ended_) throw Failed{"the program has not ended"};
  if (result_.exitCode != code) throw Failed{"exit code " + std::to_string(result_.exitCode)};
}

void Runner::expectNoFile(const Line& l) {
  std::error_code ec;
  // The link itself is looked at, so a link whose target is missing still counts as existing, and
  // so does a directory.
  if (fs::exists(fs::symlink_status(hostFile(l.words[1]), ec))) throw Failed{"the file exists"};
}

void Runner::expectFile(const Line& l) {
  fs::path p = hostFile(l.words[1]);
  std::error_code ec;
  if (fs::is_directory(p, ec)) throw Failed{"a directory, not a file"};
  std::optional<std::string> read = readBytes(p);
  if (!read) throw Failed{"no such file"};
  const std::string& got = *read;
  if (got != l.words[2]) {
    std::string shown;
    for (unsigned char c : got) {
      char buf[8];
      // Line ends, other unprintable bytes and the backslash are shown as codes, so the message is
      // unambiguous: "A" with a carriage return and line feed reads A\x0D\x0A.
      if (c >= 32 && c < 127 && c != '\\') {
        shown += static_cast<char>(c);
      } else {
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        shown += buf;
      }
    }
    throw Failed{"the file holds \"" + shown + "\""};
  }
}

void Runner::takePicture(const Line& l) { writePicture(l.words[1]); }

void Runner::expectText(const Line& l) {
  // Converted first so that one character is one screen cell; the size then gives the number of
  // cells to read.
  std::string want = toCp437(l.words[3]);
  std::string got = pageText(number(l.words[1]), number(l.words[2]), want.size());
  if (got != want) throw Failed{"found \"" + screenToUtf8(got) + "\""};
}

void Runner::expectAttr(const Line& l) {
  int r = number(l.words[1]), c = number(l.words[2]);
  // The scenario counts rows and columns from 1, the video page from 0.
  int got = machine_->video.at(0, r - 1, c - 1).attr;
  if (got != number(l.words[3])) throw Failed{"attribute " + std::to_string(got)};
}

void Runner::expectCursor(const Line& l) {
  int r = machine_->video.row + 1, c = machine_->video.col + 1;
  if (r != number(l.words[1]) || c != number(l.words[2]))
    throw Failed{"cursor at " + std::to_string(r) + " " + std::to_string(c)};
}

void Runner::expectTones(const Line& l) {
  Machine& m = *machine_;
  if (m.speaker.queued != number(l.words[1])) throw Failed{std::to_string(m.speaker.queued) + " tones"};
}

void Runner::expectBeeps(const Line& l) {
  if (backend_->bells != number(l.words[1])) throw Failed{std::to_string(backend_->bells) + " beeps"};
}

fs::path Runner::placeFile(const Line& l) {
  fs::path p = hostFile(l.words[1]);
  makeDirectories(p.parent_path());
  writeBytes(p, l.words[2]);
  return p;
}

void Runner::writeFile(const Line& l) { placeFile(l); }

// A program: a file the host can run, such as a script with its #! line.
void Runner::placeProgram(const Line& l) {
  fs::path p = placeFile(l);
  std::error_code ec;
  fs::permissions(p, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add, ec);
}

void Runner::makeDirectory(const Line& l) { makeDirectories(hostFile(l.words[1])); }

// The script kelvor-admin init installs: it runs the companion built
// beside this runner, so a scenario drives the real program.
void Runner::placeCompanion(const Line& l) {
  fs::path binary = options_.companionDir / ("kelvor-" + l.words[2]);
  std::error_code ec;
  if (options_.companionDir.empty() || !fs::is_regular_file(binary, ec))
    throw Malformed{"no companion program " + binary.string()};
  std::string quoted;
  // Inside single quotes the shell takes everything literally except the quote itself, so each one
  // closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s' in the
  // script.
  for (char ch : binary.string()) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  fs::path p = hostFile(l.words[1]);
  makeDirectories(p.parent_path());
  // exec replaces the shell, so the companion's exit code is the script's, and "$@" hands on
  // arguments with blanks in them unsplit.
  writeBytes(p, "#!/bin/sh\nexec '" + quoted + "' \"$@\"\n");
  fs::permissions(p, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add, ec);
}

// One record of the user file as the administration program writes it.
void Runner::appendUser(const Line& l) {
  fs::path p = hostFile("C:\\KELVOR\\USER.LOG");
  makeDirectories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::app);
  // The step is taken from env_ as it stands at this line, while writeHome() takes it after the
  // last env line; an env line that bears on it belongs above the user lines.
  out << userRecordBytes(UserRecord{l.words[1], l.words[2][0], l.words[3]}, passwordStep(env_));
  out.close();
  if (!out) throw Malformed{"cannot write " + p.string()};
}

// One catalogue entry as the administration program writes it: "X" at
// the key's index byte, the 95-byte record in the key's record file.
void Runner::placeEntry(const Line& l) {
  int key = number(l.words[1]);
  CataloguePlace place = cataloguePlace(key);
  placeBytes(hostFile("C:\\KELVOR\\MSTRPRG.NDX"), key - 1, "X");
  // Records count from 1: record 3 starts at byte 2 * 95 = 190. Earlier records not yet placed are
  // left as blanks by placeBytes().
  placeBytes(hostFile(place.file), int64_t{place.record - 1} * kCatalogueRecordLength,
             joinCatalogueRecord(
                 CatalogueEntry{l.words[2], l.words[3], l.words[4], l.words[5], l.words[6], l.words[7], l.words[8]}));
}

void Runner::typeText(const Line& l) {
  // Through uint8_t, so that a character above 127 gives its code and not a negative number: byte
  // 0x82 is 130, not -126. No Enter is added.
  for (char c : toCp437(l.words[1])) machine_->pushKey(static_cast<KeyCode>(static_cast<uint8_t>(c)));
}

void Runner::pressKeys(const Line& l) {
  for (size_t i = 1; i < l.words.size(); ++i) machine_->pushKey(*keyByName(l.words[i]));
}

// Counted from the machine's clock at this line. The time passes once script() has returned to the
// program.
void Runner::letTimePass(const Line& l) { backend_->target = backend_->clock + *scenarioWait(l.words[1]); }

using When = ScenarioWhen;
using A = ScenarioArg;

const std::vector<Runner::Command>& Runner::commands() {
  // Built once and kept for the whole process, so references and pointers to its rows stay good.
  // The flag after the word kinds is true for config and key, whose handlers loop over all
  // remaining words.
  static const std::vector<Command> k = {
      {"clock",
       {When::AnyTime, {A::Date, A::Time}, false, "clock MM-DD-YYYY HH:MM:SS[.hh], a date of 1980 to 2099"},
       &Runner::setClock},
      {"env", {When::BeforeStart, {A::Setting}, false, "env NAME=VALUE"}, &Runner::setEnv},
      {"drive", {When::BeforeStart, {A::Letter}, false, "drive LETTER"}, &Runner::mapDrive},
      {"home", {When::BeforeStart, {}, false, ""}, &Runner::installHome},
      {"group-home", {When::BeforeStart, {}, false, ""}, &Runner::installGroupHome},
      {"config", {When::BeforeStart, {A::ConfigItem}, true, "config NAME=VALUE..."}, &Runner::setConfig},
      {"file", {When::AnyTime, {A::Path, A::Text}, false, ""}, &Runner::writeFile},
      {"program", {When::AnyTime, {A::Path, A::Text}, false, ""}, &Runner::placeProgram},
      {"companion", {When::AnyTime, {A::Path, A::Companion}, false, ""}, &Runner::placeCompanion},
      {"mkdir", {When::AnyTime, {A::Path}, false, ""}, &Runner::makeDirectory},
      {"user",
       {When::AnyTime, {A::Text, A::Char, A::Text}, false, "user \"PASSWORD\" LEVEL \"NAME\""},
       &Runner::appendUser},
      {"entry",
       {When::AnyTime,
        {A::EntryKey, A::Text, A::Text, A::Text, A::Text, A::Char, A::Char, A::Char},
        false,
        "entry KEY \"title\" \"directory\" \"programFile\" \"parameters\" LEVEL PAUSE ASK"},
       &Runner::placeEntry},
      {"start", {When::Start, {}, false, ""}, &Runner::startHere},
      {"type", {When::Input, {A::Text}, false, ""}, &Runner::typeText},
      {"key", {When::Input, {A::KeyName}, true, "key NAME..."}, &Runner::pressKeys},
      {"wait", {When::Input, {A::Seconds}, false, "wait SECONDS, 0 to 400 days"}, &Runner::letTimePass},
      {"expect", {When::Check, {A::Row, A::Column, A::Text}, false, ""}, &Runner::expectText},
      {"expect-attr", {When::Check, {A::Row, A::Column, A::Attribute}, false, ""}, &Runner::expectAttr},
      {"expect-cursor", {When::Check, {A::Row, A::CursorColumn}, false, ""}, &Runner::expectCursor},
      {"expect-tones", {When::Check, {A::Count}, false, ""}, &Runner::expectTones},
      {"expect-beeps", {When::Check, {A::Count}, false, ""}, &Runner::expectBeeps},
      {"expect-file", {When::Check, {A::Path, A::Text}, false, ""}, &Runner::expectFile},
      {"expect-no-file", {When::Check, {A::Path}, false, ""}, &Runner::expectNoFile},
      {"expect-exit", {When::Check, {A::Integer}, false, ""}, &Runner::expectExit},
      {"screen", {When::Check, {}, false, ""}, &Runner::showScreen},
      {"picture", {When::Check, {A::Picture}, false, ""}, &Runner::takePicture},
  };
  return k;
}

// The row of a line's command: every line of a parsed file has one.
const Runner::Command& commandOf(const Line& l) {
  for (const Runner::Command& c : Runner::commands())
    if (c.name == l.words[0]) return c;
  throw Malformed{"unknown command " + l.words[0]};
}

// Used by script() and by the lines after the program's end, but not above start, where run()
// applies its own rule. A second start is refused here as well.
void Runner::command(const Line& l) {
  const Command& c = commandOf(l);
  const std::string& w = l.words[0];
  if (c.shape.when == When::BeforeStart || c.shape.when == When::Start) throw Malformed{w + " comes before start only"};
  if (c.shape.when == When::Input && ended_) throw Malformed{w + " after the program has ended"};
  (this->*c.run)(l);
}

void Runner::script() {
  while (next_ < lines_.size()) {
    current_ = &lines_[next_++];
    command(*current_);
    // Keys and time have an effect only when the program goes on, so an input line ends this call.
    // A check below it runs at the next call, after the program has had its turn.
    if (commandOf(*current_).shape.when == When::Input) return;
  }
  throw ScriptEnd{};
}

// Returns 0 when the checks held, 1 when a check failed or the program stalled or threw, and 2
// when the scenario itself is at fault.
int Runner::run() {
  try {
    while (next_ < lines_.size() && commandOf(lines_[next_]).shape.when != When::Start) {
      current_ = &lines_[next_++];
      const Command& c = commandOf(*current_);
      if (c.shape.when == When::AnyTime) {
        start();
      } else if (c.shape.when != When::BeforeStart) {
        throw Malformed{"unknown command before start: " + current_->words[0]};
      }
      (this->*c.run)(*current_);
    }
    if (next_ >= lines_.size()) throw Malformed{"no start"};
    current_ = &lines_[next_++];
    start();
    // Before the machine is built, so the program finds its files in place from its first step.
    if (home_) writeHome();
    backend_ = std::make_unique<SimBackend>();
    backend_->clock = clock_;
    machine_ = std::make_unique<Machine>(*backend_);
    // Letters must be capitals here: C gives index 2. mapDrive() raises its letter for this
    // reason.
    for (const auto& [letter, dir] : options_.drives) machine_->drives.roots[letter - 'A'] = dir;
    // Copied before the additions below, which fill in names that are absent; a value set by an
    // env line therefore wins.
    machine_->env = env_;
    // As the real kelvor hands its drives on to the programs it starts: a
    // companion finds drive C where this run has it.
    for (const auto& [letter, dir] : options_.drives)
      machine_->env.try_emplace(std::string("KELVOR_DRIVE_") + letter, fs::absolute(dir).string());
    // Nor does a companion read the machine's own settings of /etc/kelvor.
    machine_->env.try_emplace("KELVOR_SETTINGS_DIR", tempDirectory().string());
    // A companion's refusal would wait 2 s of real time while the scenario's
    // clock runs on without it.
    machine_->env.try_emplace("KELVOR_REFUSAL_PAUSE", "0");
    backend_->script = [this](Machine&) { script(); };
    try {
      machine_->video.cursorFollows = screenSettings(machine_->env, {}).cursorFollows;
      result_ = runKelvor(*machine_, syslogSettings(machine_->env, {}));
      ended_ = true;
      // Put on the machine's screen before the remaining lines run.
      if (!result_.message.empty()) machine_->printLine(result_.message);
    } catch (const ScriptEnd&) {
      return 0;
    }
    // The program has ended: checks and file lines still work, while command() refuses input
    // lines.
    while (next_ < lines_.size()) {
      current_ = &lines_[next_++];
      command(*current_);
    }
    return 0;
  } catch (const Malformed& e) {
    std::cerr << "line " << (current_ ? current_->number : 0) << ": " << e.what << "\n";
    return 2;
  } catch (const Failed& e) {
    // current_ needs no test, because checks run through command() after a line has been taken.
    std::cerr << "line " << current_->number << ": check failed: " << e.what << "\n";
    std::cerr << screenDump();
    return 1;
  } catch (const SimStalled& e) {
    std::cerr << "line " << (current_ ? current_->number : 0) << ": " << e.what() << "\n" << screenDump();
    return 1;
  } catch (const std::exception& e) {
    // Whatever escapes the program is a fault of the program, not of the file.
    std::cerr << "line " << (current_ ? current_->number : 0) << ": the program threw: " << e.what() << "\n"
              << screenDump();
    return 1;
  }
}

}  // namespace

// Null for a name not in the table; otherwise a pointer into the static table, which the caller
// need not free.
const ScenarioShape* scenarioShape(std::string_view name) {
  for (const Runner::Command& c : Runner::commands())
    if (c.name == name) return &c.shape;
  return nullptr;
}

// An unreadable file and a parse error give exit code 2, the same as a malformed line found during
// the run.
int runScenario(const fs::path& file, const ScenarioOptions& options) {
  std::optional<std::string> text = readBytes(file);
  if (!text) {
    std::cerr << file << ": cannot read\n";
    return 2;
  }
  auto parsed = parseScenario(*text);
  if (const ScenarioError* e = std::get_if<ScenarioError>(&parsed)) {
    std::cerr << "line " << e->line << ": " << e->what << "\n";
    return 2;
  }
  Runner r(std::move(std::get<std::vector<ScenarioLine>>(parsed)), options);
  return r.run();
}

}  // namespace kelvor
