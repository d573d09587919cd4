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
#include "scenario/scenario_text.h"
#include "scenario/screen_svg.h"
#include "session/password.h"
#include "system/files.h"

namespace kelvor {

namespace fs = std::filesystem;

namespace {

struct Malformed {
  std::string what;
};
struct Failed {
  std::string what;
};
struct ScriptEnd {};

using Line = ScenarioLine;

class Runner {
 public:
  Runner(std::vector<Line> lines, const ScenarioOptions& o) : lines_(std::move(lines)), options_(o) {}
  ~Runner() {
    std::error_code ec;
    for (const fs::path& t : tempDirs_) fs::remove_all(t, ec);
  }

  int run();

 private:
  void beforeStart(const Line& l);
  void start();
  // A fresh temporary directory, removed when the run ends.
  fs::path tempDirectory();
  // Maps drive `letter` to a fresh temporary directory unless --drive named one.
  void mapTempDrive(char letter);
  // Runs lines until one hands control back to the program.
  void script();
  void command(const Line& l);
  void check(const Line& l);
  bool isCheck(const std::string& w) const;
  void need(const Line& l, size_t n) const {
    if (l.words.size() != n) throw Malformed{"wrong number of words"};
  }
  int number(const std::string& s) const;
  fs::path hostFile(const std::string& dosPath);
  void writeHome();
  std::string screenDump() const;
  void writePicture(const std::string& path) const;
  std::string pageText(int row, int col, size_t n) const;

  std::vector<Line> lines_;
  ScenarioOptions options_;
  size_t next_ = 0;
  const Line* current_ = nullptr;
  std::vector<fs::path> tempDirs_;
  Micros clock_ = fromDateTime(1990, 1, 5, 9, 0, 0);
  std::map<std::string, std::string> env_;
  std::vector<std::pair<std::string, std::string>> config_;
  bool home_ = false;
  bool groupHome_ = false;  // C:\KELVOR as kelvor-admin init --group leaves it
  std::map<std::string, std::string> dates_;
  std::unique_ptr<SimBackend> backend_;
  std::unique_ptr<Machine> machine_;
  bool ended_ = false;
  RunResult result_;
};

int Runner::number(const std::string& s) const {
  std::optional<int> v = scenarioNumber(s);
  if (!v) throw Malformed{"not a number: " + s};
  return *v;
}

bool beneath(const fs::path& p, const fs::path& root) {
  auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return r == root.end();
}

// The host file of a scenario's DOS path. Only the letters are matched as
// written; a link on the way that leads off the drive makes the line malformed.
fs::path Runner::hostFile(const std::string& dosPath) {
  std::optional<ScenarioPath> sp = scenarioPath(dosPath);
  if (!sp) throw Malformed{"not a path on a drive: " + dosPath};
  if (!options_.drives.count(sp->drive)) throw Malformed{"drive not mapped: " + dosPath};
  fs::path root = options_.drives[sp->drive];
  fs::path p = root;
  for (const std::string& part : sp->parts) p /= part;
  std::error_code ec;
  fs::path realRoot = fs::weakly_canonical(root, ec);
  fs::path real = ec ? fs::path() : fs::weakly_canonical(p, ec);
  if (ec || !beneath(real, realRoot)) throw Malformed{"the path leaves its drive: " + dosPath};
  return p;
}

void makeDirectories(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw Malformed{"cannot make " + dir.string() + ": " + ec.message()};
}

void writeBytes(const fs::path& p, const std::string& bytes) {
  std::error_code ec;
  if (fs::is_directory(p, ec)) throw Malformed{"a directory stands there: " + p.string()};
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) throw Malformed{"cannot write " + p.string()};
}

// The whole of a file that must be an ordinary one; nothing when it is not.
std::optional<std::string> readBytes(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Runner::writeHome() {
  fs::path home = hostFile("C:\\KELVOR");
  makeDirectories(home);
  if (groupHome_) {
    // The directory's own group handed down: the mark of an installation
    // drive, which the scenario's user may set on a directory of their own.
    struct stat st {};
    if (::chmod(home.c_str(), 02770) != 0 || ::stat(home.c_str(), &st) != 0 || (st.st_mode & S_ISGID) == 0)
      throw Malformed{"cannot make " + home.string() + " mode 2770"};
  }
  std::vector<std::pair<std::string, std::string>> items = defaultConfigItems();
  for (const auto& [name, value] : config_) {
    bool found = false;
    for (auto& item : items)
      if (item.first == name) item.second = value, found = true;
    if (!found) throw Malformed{"no configuration item " + name};
  }
  writeBytes(home / "KELVOR.CNF", configFileText(items, passwordStep(env_)));
  std::error_code ec;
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
  size_t at = static_cast<size_t>(offset);
  if (data.size() < at + bytes.size()) data.resize(at + bytes.size(), ' ');
  data.replace(at, bytes.size(), bytes);
  writeBytes(p, data);
}

bool Runner::isCheck(const std::string& w) const {
  return w.rfind("expect", 0) == 0 || w == "screen" || w == "picture";
}

void Runner::beforeStart(const Line& l) {
  const std::string& w = l.words[0];
  if (w == "clock") {
    std::optional<Micros> t = l.words.size() == 3 ? scenarioClock(l.words[1], l.words[2]) : std::nullopt;
    if (!t) throw Malformed{"clock MM-DD-YYYY HH:MM:SS[.hh]"};
    clock_ = *t;
    if (backend_) backend_->setTimeOfDay(clock_);  // the machine's own clock runs on
  } else if (w == "drive") {
    need(l, 2);
    mapTempDrive(static_cast<char>(std::toupper(static_cast<unsigned char>(l.words[1][0]))));
  } else if (w == "env") {
    need(l, 2);
    size_t eq = l.words[1].find('=');
    if (eq == std::string::npos) throw Malformed{"env NAME=VALUE"};
    env_[l.words[1].substr(0, eq)] = l.words[1].substr(eq + 1);
  } else if (w == "home") {
    need(l, 1);
    home_ = true;
  } else if (w == "group-home") {
    need(l, 1);
    home_ = groupHome_ = true;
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

fs::path Runner::tempDirectory() {
  std::random_device rd;
  fs::path t = fs::temp_directory_path() / ("kelvor-scenario-" + std::to_string(rd()) + std::to_string(rd()));
  makeDirectories(t);
  tempDirs_.push_back(t);
  return t;
}

void Runner::mapTempDrive(char letter) {
  if (!options_.drives.count(letter)) options_.drives[letter] = tempDirectory();
}

void Runner::start() { mapTempDrive('C'); }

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
  if (std::optional<std::string> e = scenarioPictureError(path)) throw Malformed{*e};
  fs::path root = options_.pictureDir.empty() ? fs::path(".") : options_.pictureDir;
  fs::path p = root / path;
  std::error_code ec;
  fs::path realRoot = fs::weakly_canonical(root, ec);
  fs::path real = ec ? fs::path() : fs::weakly_canonical(p, ec);
  if (ec || !beneath(real, realRoot) || real == realRoot) throw Malformed{"the picture leaves its directory: " + path};
  makeDirectories(p.parent_path());
  writeBytes(p, screenSvg(machine_->video));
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
    int code = number(l.words[1]);
    if (!ended_) throw Failed{"the program has not ended"};
    if (result_.exitCode != code) throw Failed{"exit code " + std::to_string(result_.exitCode)};
    return;
  }
  if (w == "expect-file" || w == "expect-no-file") {
    need(l, w == "expect-file" ? 3 : 2);
    fs::path p = hostFile(l.words[1]);
    std::error_code ec;
    fs::file_status st = fs::symlink_status(p, ec);
    if (w == "expect-no-file") {
      if (fs::exists(st)) throw Failed{"the file exists"};
      return;
    }
    if (fs::is_directory(p, ec)) throw Failed{"a directory, not a file"};
    std::optional<std::string> read = readBytes(p);
    if (!read) throw Failed{"no such file"};
    const std::string& got = *read;
    if (got != l.words[2]) {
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
  if (w == "picture") {
    need(l, 2);
    writePicture(l.words[1]);
  } else if (w == "expect") {
    need(l, 4);
    std::string want = toCp437(l.words[3]);
    std::string got = pageText(number(l.words[1]), number(l.words[2]), want.size());
    if (got != want) throw Failed{"found \"" + screenToUtf8(got) + "\""};
  } else if (w == "expect-attr") {
    need(l, 4);
    int r = number(l.words[1]), c = number(l.words[2]);
    int got = m.video.at(0, r - 1, c - 1).attr;
    if (got != number(l.words[3])) throw Failed{"attribute " + std::to_string(got)};
  } else if (w == "expect-cursor") {
    need(l, 3);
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

void Runner::command(const Line& l) {
  const std::string& w = l.words[0];
  if (isCheck(w)) return check(l);
  if (w == "file" || w == "program" || w == "mkdir") {
    need(l, w == "mkdir" ? 2 : 3);
    fs::path p = hostFile(l.words[1]);
    if (w == "mkdir") {
      makeDirectories(p);
      return;
    }
    makeDirectories(p.parent_path());
    writeBytes(p, l.words[2]);
    // A program: a file the host can run, such as a script with its #! line.
    std::error_code ec;
    if (w == "program")
      fs::permissions(p, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add, ec);
    return;
  }
  if (w == "companion") {
    // The script kelvor-admin init installs: it runs the companion built
    // beside this runner, so a scenario drives the real program.
    need(l, 3);
    fs::path binary = options_.companionDir / ("kelvor-" + l.words[2]);
    std::error_code ec;
    if (options_.companionDir.empty() || !fs::is_regular_file(binary, ec))
      throw Malformed{"no companion program " + binary.string()};
    std::string quoted;
    for (char ch : binary.string()) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    fs::path p = hostFile(l.words[1]);
    makeDirectories(p.parent_path());
    writeBytes(p, "#!/bin/sh\nexec '" + quoted + "' \"$@\"\n");
    fs::permissions(p, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add, ec);
    return;
  }
  if (w == "user") {
    // One record of the user file as the administration program writes it.
    need(l, 4);
    if (l.words[2].size() != 1) throw Malformed{"user \"PASSWORD\" LEVEL \"NAME\""};
    fs::path p = hostFile("C:\\KELVOR\\USER.LOG");
    makeDirectories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::app);
    out << scramblePassword(field(l.words[1], 8), passwordStep(env_)) << l.words[2] << field(l.words[3], 25)
        << std::string(10, ' ');
    out.close();
    if (!out) throw Malformed{"cannot write " + p.string()};
    return;
  }
  if (w == "entry") {
    // One catalogue entry as the administration program writes it: "X" at
    // the key's index byte, the 95-byte record in the key's record file.
    need(l, 9);
    int key = number(l.words[1]);
    if (key < 1 || key > 9999 || l.words[6].size() != 1 || l.words[7].size() != 1 || l.words[8].size() != 1)
      throw Malformed{"entry KEY \"title\" \"directory\" \"programFile\" \"parameters\" LEVEL PAUSE ASK"};
    CataloguePlace place = cataloguePlace(key);
    placeBytes(hostFile("C:\\KELVOR\\MSTRPRG.NDX"), key - 1, "X");
    placeBytes(hostFile(place.file), int64_t{place.record - 1} * kCatalogueRecordLength,
               joinCatalogueRecord(CatalogueEntry{l.words[2], l.words[3], l.words[4], l.words[5], l.words[6],
                                                  l.words[7], l.words[8]}));
    return;
  }
  if (w == "clock" && machine_) return beforeStart(l);
  if (w == "drive" || w == "env" || w == "home" || w == "group-home" || w == "config" || w == "start")
    throw Malformed{w + " comes before start only"};
  if (ended_) throw Malformed{w + " after the program has ended"};
  if (w == "type") {
    need(l, 2);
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
    std::optional<Micros> t = scenarioWait(l.words[1]);
    if (!t) throw Malformed{"wait SECONDS"};
    backend_->target = backend_->clock + *t;
  } else {
    throw Malformed{"unknown command " + w};
  }
}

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
      if (w == "file" || w == "program" || w == "companion" || w == "mkdir" || w == "user" || w == "entry") {
        start();
        command(*current_);
      } else {
        beforeStart(*current_);
      }
    }
    if (next_ >= lines_.size()) throw Malformed{"no start"};
    current_ = &lines_[next_++];
    start();
    if (home_) writeHome();
    backend_ = std::make_unique<SimBackend>();
    backend_->clock = clock_;
    machine_ = std::make_unique<Machine>(*backend_);
    for (const auto& [letter, dir] : options_.drives) machine_->drives.roots[letter - 'A'] = dir;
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
      if (!result_.message.empty()) machine_->printLine(result_.message);
    } catch (const ScriptEnd&) {
      return 0;
    }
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
  } catch (const std::exception& e) {
    // Whatever escapes the program is a fault of the program, not of the file.
    std::cerr << "line " << (current_ ? current_->number : 0) << ": the program threw: " << e.what() << "\n"
              << screenDump();
    return 1;
  }
}

}  // namespace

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
