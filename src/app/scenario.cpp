/*
 * Plays a text script against the whole program on a simulated machine and checks what that leaves
 * on the screen and the drive. runScenario splits the file into numbered word lists, and a Runner
 * works through them: lines before "start" prepare drive, environment and configuration, then
 * runKelvor runs and the backend calls back into script() for the next lines. The setup loop, that
 * callback and the loop after the program's end share one position, next_, so a line is consumed
 * once whichever of them takes it. Outcomes travel as exceptions to run(), which turns them into
 * the exit status: 0 passed, 1 a failed check or a stall, 2 a malformed script.
 */
#include "app/scenario.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>

#include "app/run.h"
#include "app/scenario_text.h"
#include "console/date_text.h"
#include "machine/machine.h"
#include "machine/sim/sim_backend.h"
#include "menu/catalogue.h"
#include "session/password.h"
#include "system/files.h"

namespace kelvor {

namespace fs = std::filesystem;

namespace {

// The script itself is wrong: run() prints the line and gives status 2, without a screen dump.
struct Malformed {
  std::string what;
};
// The script is well formed but the program did something else: status 1, with the screen as it
// stood.
struct Failed {
  std::string what;
};
// Unwinds the running program when the script has no more lines. runKelvor catches only
// ProgramExit and Terminated, so this passes through it to run().
struct ScriptEnd {};

struct Line {
  int number;
  std::vector<std::string> words;
};

// Good for one run: next_ only moves forward. current_ points into lines_, so lines_ must not grow
// or shrink once the run has begun.
class Runner {
 public:
  // The options are kept as a copy because start() may add a drive C to them.
  Runner(std::vector<Line> lines, const ScenarioOptions& o) : lines_(std::move(lines)), options_(o) {}
  // Removes only a drive made by start(); a directory the caller mapped as C is left alone. The
  // error code form keeps a failed removal from throwing out of a destructor.
  ~Runner() {
    std::error_code ec;
    if (!tempDrive_.empty()) fs::remove_all(tempDrive_, ec);
  }

  int run();

 private:
  void beforeStart(const Line& l);
  void start();
  // Runs lines until one hands control back to the program.
  void script();
  void command(const Line& l);
  void check(const Line& l);
  bool isCheck(const std::string& w) const;
  // n counts the command word too, so need(l, 2) means one argument.
  void need(const Line& l, size_t n) const {
    if (l.words.size() != n) throw Malformed{"wrong number of words"};
  }
  int number(const std::string& s) const;
  fs::path hostFile(const std::string& dosPath);
  void writeHome();
  std::string screenDump() const;
  std::string pageText(int row, int col, size_t n) const;

  std::vector<Line> lines_;
  ScenarioOptions options_;
  size_t next_ = 0;
  const Line* current_ = nullptr;
  fs::path tempDrive_;
  // A fixed default, so that a script without a clock line runs at the same time of day whenever
  // it is played.
  Micros clock_ = fromDateTime(1990, 1, 5, 9, 0, 0);
  std::map<std::string, std::string> env_;
  std::vector<std::pair<std::string, std::string>> config_;
  bool home_ = false;
  // The two dates that go to DATES.LOG; they are kept apart from config_ because writeHome refuses
  // names that are no item of KELVOR.CNF.
  std::map<std::string, std::string> dates_;
  // Declared before machine_, which is built on it, so that it is destroyed after it.
  std::unique_ptr<SimBackend> backend_;
  std::unique_ptr<Machine> machine_;
  bool ended_ = false;
  RunResult result_;
};

// Base 0 lets a script write 0x1F for 31, but also makes 010 mean 8. The count of used characters
// refuses "12x", and logic_error covers both text that is no number and one too large for an int.
int Runner::number(const std::string& s) const {
  try {
    size_t used = 0;
    int v = std::stoi(s, &used, 0);
    if (used != s.size()) throw Malformed{"not a number: " + s};
    return v;
  } catch (const std::logic_error&) {
    throw Malformed{"not a number: " + s};
  }
}

// Maps C:\KELVOR\USER.LOG to KELVOR/USER.LOG below the directory of drive C. A path without a
// letter is on C, and empty parts are skipped, so leading or doubled backslashes make no
// difference.
fs::path Runner::hostFile(const std::string& dosPath) {
  char drive = 'C';
  std::string rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    rest = rest.substr(2);
  }
  // Asked before the lookup below, which would otherwise add an empty directory for an unknown
  // letter.
  if (!options_.drives.count(drive)) throw Malformed{"drive not mapped: " + dosPath};
  fs::path p = options_.drives[drive];
  std::string part;
  std::stringstream ss(rest);
  while (std::getline(ss, part, '\\'))
    if (!part.empty()) p /= part;
  return p;
}

// Starts from the default items and lays the config lines over them in script order, so the last
// value for a name wins. KELVOR.CNF is written anew, while a DATES.LOG that an earlier file line
// put there is kept.
void Runner::writeHome() {
  fs::path home = hostFile("C:\\KELVOR");
  fs::create_directories(home);
  std::vector<std::pair<std::string, std::string>> items = defaultConfigItems();
  for (const auto& [name, value] : config_) {
    bool found = false;
    for (auto& item : items)
      if (item.first == name) item.second = value, found = true;
    if (!found) throw Malformed{"no configuration item " + name};
  }
  std::ofstream(home / "KELVOR.CNF", std::ios::binary) << configFileText(items, passwordStep(env_));
  if (!fs::exists(home / "DATES.LOG")) {
    std::string today = dosDate(toDateTime(clock_));
    std::string event = dates_.count("lastEventDate") ? dates_["lastEventDate"] : today;
    std::string purge = dates_.count("lastPurgeDate") ? dates_["lastPurgeDate"] : today;
    std::ofstream(home / "DATES.LOG", std::ios::binary) << event << "\r\n" << purge << "\r\n";
  }
}

// Writes bytes at an offset of a file, making it and blank-filling any gap.
void placeBytes(const fs::path& p, int64_t offset, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::string data;
  if (std::ifstream in(p, std::ios::binary); in) data.assign(std::istreambuf_iterator<char>(in), {});
  size_t at = static_cast<size_t>(offset);
  // The file only ever grows here: "X" at offset 30 of an empty file gives 31 bytes, 30 blanks and
  // the "X".
  if (data.size() < at + bytes.size()) data.resize(at + bytes.size(), ' ');
  data.replace(at, bytes.size(), bytes);
  std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
}

// Takes any word that begins with "expect", so a misspelt check reaches check() and is refused
// there as an unknown check.
bool Runner::isCheck(const std::string& w) const { return w.rfind("expect", 0) == 0 || w == "screen"; }

// These lines only change members, and nothing reaches the drive before writeHome. The clock line
// also comes here from command() while the machine exists.
void Runner::beforeStart(const Line& l) {
  const std::string& w = l.words[0];
  if (w == "clock") {
    if (l.words.size() != 3) throw Malformed{"clock MM-DD-YYYY HH:MM:SS[.hh]"};
    // The hundredths may be left out: sscanf then reads three values, not four, and hs stays 0.
    int mo, d, y, h, mi, s, hs = 0;
    if (std::sscanf(l.words[1].c_str(), "%d-%d-%d", &mo, &d, &y) != 3 ||
        std::sscanf(l.words[2].c_str(), "%d:%d:%d.%d", &h, &mi, &s, &hs) < 3)
      throw Malformed{"bad date or time"};
    clock_ = fromDateTime(y, mo, d, h, mi, s, hs);
    if (backend_) backend_->setTimeOfDay(clock_);  // the machine's own clock runs on
  } else if (w == "env") {
    need(l, 2);
    size_t eq = l.words[1].find('=');
    if (eq == std::string::npos) throw Malformed{"env NAME=VALUE"};
    // Split at the first "=", so A=B=C gives A the value B=C. A later line for the same name
    // replaces the earlier one.
    env_[l.words[1].substr(0, eq)] = l.words[1].substr(eq + 1);
  } else if (w == "home") {
    need(l, 1);
    home_ = true;
  } else if (w == "config") {
    if (l.words.size() < 2) throw Malformed{"config NAME=VALUE"};
    for (size_t i = 1; i < l.words.size(); ++i) {
      size_t eq = l.words[i].find('=');
      if (eq == std::string::npos) throw Malformed{"config NAME=VALUE"};
      std::string name = l.words[i].substr(0, eq), value = l.words[i].substr(eq + 1);
      if (name == "lastEventDate" || name == "lastPurgeDate") {
        dates_[name] = value;
      } else {
        config_.emplace_back(name, value);
      }
    }
    home_ = true;
  } else {
    throw Malformed{"unknown command before start: " + w};
  }
}

// Makes a temporary drive C unless one is mapped. Calling it again does nothing, since C is mapped
// from then on; each setup line that writes files relies on that.
void Runner::start() {
  if (!options_.drives.count('C')) {
    std::random_device rd;
    tempDrive_ = fs::temp_directory_path() / ("kelvor-scenario-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(tempDrive_);
    options_.drives['C'] = tempDrive_;
  }
}

// Row and column count from 1, so 1 1 is cell 0. Text runs on from the end of a row into the next
// and stops at the end of the page; a row of 0 turns into a huge cell number and gives an empty
// string.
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

// Must work without a machine, because run() also calls it for errors. The bars at both ends make
// trailing blanks visible.
std::string Runner::screenDump() const {
  if (!machine_) return "(not started)\n";
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    char num[8];
    std::snprintf(num, sizeof num, "%2d|", r);
    out += num + screenToUtf8(pageText(r, 1, kCols)) + "|\n";
  }
  return out;
}

void Runner::check(const Line& l) {
  const std::string& w = l.words[0];
  if (w == "screen") {
    need(l, 1);
    std::cout << screenDump();
    return;
  }
  if (w == "expect-exit") {
    need(l, 2);
    // Read before the state is looked at, so a bad number is a malformed script even while the
    // program still runs.
    int code = number(l.words[1]);
    if (!ended_) throw Failed{"the program has not ended"};
    if (result_.exitCode != code) throw Failed{"exit code " + std::to_string(result_.exitCode)};
    return;
  }
  if (w == "expect-file" || w == "expect-no-file") {
    need(l, w == "expect-file" ? 3 : 2);
    fs::path p = hostFile(l.words[1]);
    if (w == "expect-no-file") {
      if (fs::exists(p)) throw Failed{"the file exists"};
      return;
    }
    std::ifstream in(p, std::ios::binary);
    if (!in) throw Failed{"no such file"};
    std::string got(std::istreambuf_iterator<char>(in), {});
    if (got != l.words[2]) {
      // Shows the bytes so that they can be told apart: a carriage return appears as \x0D, and a
      // backslash is written as \x5C to keep it from looking like the start of such a code.
      std::string shown;
      for (unsigned char c : got) {
        char buf[8];
        if (c >= 32 && c < 127 && c != '\\') {
          shown += static_cast<char>(c);
        } else {
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          shown += buf;
        }
      }
      throw Failed{"the file holds \"" + shown + "\""};
    }
    return;
  }
  if (!machine_) throw Malformed{w + " before start"};
  Machine& m = *machine_;
  if (w == "expect") {
    need(l, 4);
    // The page holds code page 437 bytes, one to a cell, so the wanted text is converted first and
    // its length taken after that.
    std::string want = toCp437(l.words[3]);
    std::string got = pageText(number(l.words[1]), number(l.words[2]), want.size());
    if (got != want) throw Failed{"found \"" + screenToUtf8(got) + "\""};
  } else if (w == "expect-attr") {
    need(l, 4);
    int r = number(l.words[1]), c = number(l.words[2]);
    if (r < 1 || r > kRows || c < 1 || c > kCols) throw Malformed{"no such cell"};
    int got = m.video.at(0, r - 1, c - 1).attr;
    if (got != number(l.words[3])) throw Failed{"attribute " + std::to_string(got)};
  } else if (w == "expect-cursor") {
    need(l, 3);
    // The machine counts cursor positions from 0, scripts from 1.
    int r = m.video.row + 1, c = m.video.col + 1;
    if (r != number(l.words[1]) || c != number(l.words[2]))
      throw Failed{"cursor at " + std::to_string(r) + " " + std::to_string(c)};
  } else if (w == "expect-tones") {
    need(l, 2);
    if (m.speaker.queued != number(l.words[1])) throw Failed{std::to_string(m.speaker.queued) + " tones"};
  } else if (w == "expect-beeps") {
    need(l, 2);
    if (backend_->bells != number(l.words[1])) throw Failed{std::to_string(backend_->bells) + " beeps"};
  } else {
    throw Malformed{"unknown check " + w};
  }
}

// The order of the branches sets what is allowed when: checks, file lines, users, entries and the
// clock also work after the program has ended, while keys and waits are refused then.
void Runner::command(const Line& l) {
  const std::string& w = l.words[0];
  if (isCheck(w)) return check(l);
  if (w == "file" || w == "program" || w == "mkdir") {
    need(l, w == "mkdir" ? 2 : 3);
    fs::path p = hostFile(l.words[1]);
    if (w == "mkdir") {
      fs::create_directories(p);
      return;
    }
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << l.words[2];
    // A program: a file the host can run, such as a script with its #! line.
    if (w == "program") fs::permissions(p, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add);
    return;
  }
  if (w == "user") {
    // One record of the user file as the administration program writes it.
    need(l, 4);
    // The record is 8 + 1 + 25 + 10 = 44 bytes, and a level of another length would shift all that
    // follows. The password is scrambled with the environment as it stands now, so an env line
    // that bears on it must come earlier.
    if (l.words[2].size() != 1) throw Malformed{"user \"PASSWORD\" LEVEL \"NAME\""};
    fs::path p = hostFile("C:\\KELVOR\\USER.LOG");
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::app)
        << scramblePassword(field(l.words[1], 8), passwordStep(env_)) << l.words[2] << field(l.words[3], 25) << std::string(10, ' ');
    return;
  }
  if (w == "entry") {
    // One catalogue entry as the administration program writes it: "X" at
    // the key's index byte, the 95-byte record in the key's record file.
    need(l, 9);
    int key = number(l.words[1]);
    if (key < 1 || key > 9999 || l.words[6].size() != 1 || l.words[7].size() != 1 || l.words[8].size() != 1)
      throw Malformed{"entry KEY \"title\" \"directory\" \"programFile\" \"parameters\" LEVEL PAUSE ASK"};
    // Keys and records both count from 1: key 31 marks index byte 30, and record 1 starts at
    // offset 0 of its file.
    CataloguePlace place = cataloguePlace(key);
    placeBytes(hostFile("C:\\KELVOR\\MSTRPRG.NDX"), key - 1, "X");
    placeBytes(hostFile(place.file), int64_t{place.record - 1} * kCatalogueRecordLength,
               joinCatalogueRecord(CatalogueEntry{l.words[2], l.words[3], l.words[4], l.words[5], l.words[6],
                                                  l.words[7], l.words[8]}));
    return;
  }
  if (w == "clock" && machine_) return beforeStart(l);
  if (ended_) throw Malformed{w + " after the program has ended"};
  if (w == "type") {
    need(l, 2);
    // The cast through uint8_t keeps characters above 127 from becoming negative key codes.
    for (char c : toCp437(l.words[1])) machine_->pushKey(static_cast<KeyCode>(static_cast<uint8_t>(c)));
  } else if (w == "key") {
    if (l.words.size() < 2) throw Malformed{"key NAME..."};
    for (size_t i = 1; i < l.words.size(); ++i) {
      std::optional<KeyCode> k = keyByName(l.words[i]);
      if (!k) throw Malformed{"unknown key " + l.words[i]};
      machine_->pushKey(*k);
    }
  } else if (w == "wait") {
    need(l, 2);
    double s = 0;
    try {
      s = std::stod(l.words[1]);
    } catch (const std::logic_error&) {
      throw Malformed{"wait SECONDS"};
    }
    if (s < 0) throw Malformed{"wait SECONDS"};
    // Counted in simulated microseconds from the present clock: wait 1.5 sets the target 1,500,000
    // further on.
    backend_->target = backend_->clock + static_cast<Micros>(s * 1e6);
  } else {
    throw Malformed{"unknown command " + w};
  }
}

// Runs inside the program, called by the backend. Checks and file lines act at once, at this point
// of the program; type, key and wait return so that the program can go on and react.
void Runner::script() {
  while (next_ < lines_.size()) {
    current_ = &lines_[next_++];
    const std::string& w = current_->words[0];
    command(*current_);
    if (w == "type" || w == "key" || w == "wait") return;
  }
  throw ScriptEnd{};
}

int Runner::run() {
  try {
    while (next_ < lines_.size() && lines_[next_].words[0] != "start") {
      current_ = &lines_[next_++];
      const std::string& w = current_->words[0];
      // These lines write to drive C, so it must exist before the start line is reached.
      if (w == "file" || w == "program" || w == "mkdir" || w == "user" || w == "entry") {
        start();
        command(*current_);
      } else {
        beforeStart(*current_);
      }
    }
    if (next_ >= lines_.size()) throw Malformed{"no start"};
    current_ = &lines_[next_++];
    start();
    // Only now are clock, environment and configuration final, and the files must be there before
    // the program starts.
    if (home_) writeHome();
    backend_ = std::make_unique<SimBackend>();
    backend_->clock = clock_;
    machine_ = std::make_unique<Machine>(*backend_);
    for (const auto& [letter, dir] : options_.drives) machine_->drives.roots[letter - 'A'] = dir;
    machine_->env = env_;
    backend_->script = [this](Machine&) { script(); };
    try {
      result_ = runKelvor(*machine_);
      ended_ = true;
      if (!result_.message.empty()) machine_->printLine(result_.message);
    } catch (const ScriptEnd&) {
      // The script ended while the program was still running. Any failed check would have thrown
      // before, so this is a pass.
      return 0;
    }
    // The program ended by itself; the remaining lines can still check its exit code, files and
    // last screen.
    while (next_ < lines_.size()) {
      current_ = &lines_[next_++];
      command(*current_);
    }
    return 0;
  } catch (const Malformed& e) {
    std::cerr << "line " << (current_ ? current_->number : 0) << ": " << e.what << "\n";
    return 2;
  } catch (const Failed& e) {
    std::cerr << "line " << current_->number << ": check failed: " << e.what << "\n";
    std::cerr << screenDump();
    return 1;
  } catch (const SimStalled& e) {
    std::cerr << "line " << (current_ ? current_->number : 0) << ": " << e.what() << "\n" << screenDump();
    return 1;
  }
}

}  // namespace

// Splits the whole file before anything runs, so a malformed last line is reported before the
// first one has had any effect.
int runScenario(const fs::path& file, const ScenarioOptions& options) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << file << ": cannot read\n";
    return 2;
  }
  std::vector<Line> lines;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    size_t first = text.find_first_not_of(" \t");
    // Skipped lines are still counted, so that messages give the line an editor shows.
    if (first == std::string::npos || text[first] == '#') continue;
    std::optional<std::vector<std::string>> words = splitScenarioLine(text);
    // No line without words gets through, which lets the Runner read words[0] unchecked.
    if (!words || words->empty()) {
      std::cerr << "line " << number << ": malformed\n";
      return 2;
    }
    lines.push_back(Line{number, *words});
  }
  Runner r(std::move(lines), options);
  return r.run();
}

}  // namespace kelvor
