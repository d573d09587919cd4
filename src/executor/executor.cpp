#include "executor/executor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <new>

#include "executor/child_pty.h"
#include "executor/command_interpreter.h"
#include "executor/instance_file.h"
#include "executor/swap_image.h"
#include "machine/dos_error.h"

namespace kelvor {

namespace {

constexpr size_t kLongestName = 64;  // with its zero character

// What the machine says it runs, for as long as the run lasts.
struct Running {
  Machine& m;
  Running(Machine& machine, std::string_view name) : m(machine) {
    m.childProgram = std::string(name);
    m.childSince = m.backend.timeOfDay();
  }
  ~Running() { m.childProgram.clear(); }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
};

// The text of a DOS command tail: length byte, text, carriage return.
std::string_view tailText(std::string_view tail) {
  if (tail.empty()) return {};
  size_t n = std::min<size_t>(static_cast<uint8_t>(tail[0]), tail.size() - 1);
  return tail.substr(1, n);
}

// The swap file's full name: drive, colon, the current directory of that
// drive when the name has no backslash, and the name.
std::string fullSwapName(const Drives& d, std::string_view name) {
  std::string full(name);
  if (full.size() < 2 || full[1] != ':') full = std::string{d.current, ':'} + full;
  std::string rest = full.substr(2);
  if (rest.find('\\') == std::string::npos) {
    char drive = full[0];
    if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 32);
    std::string cwd = drive >= 'A' && drive <= 'Z' ? d.cwd[drive - 'A'] : "";
    full = full.substr(0, 2) + "\\" + (cwd.empty() ? "" : cwd + "\\") + rest;
  }
  return full;
}

// The interpreter's own answer, where the program's output would have gone.
void showAnswer(Machine& m, const std::string& answer) {
  int fg = m.video.fg, bg = m.video.bg;
  setColours(m.video, 7, 0);
  print(m.video, answer);
  newLine(m.video);
  setColours(m.video, fg, bg);
}

void clearOptions(Executor& e) {
  e.avoidEms = false;
  e.reservedRows = 0;
  e.idleTicks = 0;
}

enum class ImageAt { Memory, Ems, SwapFile };

}  // namespace

void executorStartUp(Machine& m, Executor& e) {
  e.started = true;
  e.emsTotalPages = e.emsFreePages = 0;
  auto pagesOf = [&m](const char* name) {
    auto it = m.env.find(name);
    if (it == m.env.end()) return -1;
    int pages = 0;
    const std::string& v = it->second;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), pages);
    return ec == std::errc() && end == v.data() + v.size() ? pages : -1;
  };
  if (int pages = pagesOf("KELVOR_EMS_PAGES"); pages > 0) e.emsTotalPages = e.emsFreePages = pages;
  // Pages that other programs hold: fewer free than there are.
  if (int free = pagesOf("KELVOR_EMS_FREE_PAGES"); free >= 0 && free < e.emsTotalPages) e.emsFreePages = free;
}

int checkExpandedMemory(const Executor& e) { return e.emsFreePages >= kImageUnits ? 0 : 1; }

void avoidExpandedMemory(Executor& e) { e.avoidEms = true; }

int openSwapFile(Machine& m, Executor& e, std::string_view name) {
  forgetSwapFile(m, e, false);
  std::string full = fullSwapName(m.drives, stripZero(name));
  // Images of Kelvors that are gone: their programs went with them.
  removeLeftOverFiles(m, full);
  HeldFile held;
  if (int err = holdEmptyFile(m, full, held)) return 256 + (err == kNoFreeSlot ? doserr::TooManyOpenFiles : err);
  e.swapHandle = held.lock;
  e.swapFile = held.dosName;
  e.swapHeld = std::move(held);
  return 0;
}

void setReservedLines(Executor& e, int rows) { e.reservedRows = std::clamp(rows, 0, 3); }

void setIdleExit(Executor& e, int ticks) { e.idleTicks = std::clamp(ticks, 0, 65535); }

int runSwapped(Machine& m, Executor& e, std::string_view programName, std::string_view commandTail) {
  PtyOptions options{e.reservedRows, e.idleTicks};
  bool avoidEms = e.avoidEms;
  clearOptions(e);  // they hold for this run only, whatever becomes of it
  std::string_view name = stripZero(programName);
  if (name.empty() || name.size() + 1 > kLongestName) return execstatus::BadName;
  if (!e.started) return execstatus::NotStarted;
  char drive = m.drives.current;
  std::string dir = m.drives.cwd[drive - 'A'];

  std::string image = takeImage(m);
  ImageAt at = ImageAt::Memory;
  std::string ems;
  if (e.swapHandle >= 0) {
    if (int status = writeSwapFile(m, e, image)) return status;
    at = ImageAt::SwapFile;
  } else if (!avoidEms && e.emsFreePages >= kImageUnits) {
    e.emsFreePages -= kImageUnits;
    try {
      ems = image;
    } catch (const std::bad_alloc&) {
      e.emsFreePages += kImageUnits;  // the pages go back at once
      return execstatus::EmsFailed;
    }
    at = ImageAt::Ems;
  }

  ChildCommand command = commandForProgram(m, name, tailText(commandTail));
  PtyResult result;
  if (command.error) {
    result.dosError = command.error;
  } else if (!command.nothing) {
    Running running(m, name);
    result = runInPty(m, command, options);
  } else if (!command.answer.empty()) {
    showAnswer(m, command.answer);
  }

  // The image comes back; without it this program cannot go on.
  if (at == ImageAt::SwapFile) {
    if (!readSwapFile(m, e, image)) throw ProgramExit{2, "Can't open disk file\a"};
  } else if (at == ImageAt::Ems) {
    e.emsFreePages += kImageUnits;
    if (ems.size() != kImageUnit) throw ProgramExit{2, "EMS memory problem\a"};
    image = std::move(ems);
  }
  putImage(m, image);
  for (int r = kRows - options.reservedRows; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) m.video.at(0, r, c) = Cell{' ', 7};
  m.drives.current = drive;
  m.drives.cwd[drive - 'A'] = dir;

  if (result.dosError) return result.dosError;
  e.exitCode = result.exitCode;
  e.exitSignal = result.signal;
  return result.idleFired ? execstatus::IdleExit : execstatus::Ran;
}

int runCommandLine(Machine& m, std::string_view line, const std::optional<std::string>& companionTail,
                   ChildEnd* ended) {
  ChildCommand command = commandForLine(m, line);
  if (command.error) return command.error;
  if (!command.answer.empty()) showAnswer(m, command.answer);
  if (command.nothing) return 0;
  std::vector<std::string> words = splitCommandLine(line);
  Running running(m, words.empty() ? std::string_view() : std::string_view(words[0]));
  PtyResult r = runInPty(m, command, PtyOptions{}, companionTail);
  if (ended && !r.dosError) *ended = ChildEnd{r.exitCode, r.signal};
  return r.dosError;
}

std::string commandTailOf(std::string_view text) {
  text = text.substr(0, 126);  // length byte, at most 126 characters, carriage return: 128 bytes
  std::string t(1, static_cast<char>(text.size()));
  return t + std::string(text) + "\r";
}

}  // namespace kelvor
