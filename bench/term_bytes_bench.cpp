// Bytes one clock second and one move of a picker's highlight bar cost on
// each terminal type, beside the least they could cost and beside what
// whiptail and dialog send for one Down key in a two-item menu, measured in
// the same run in a pseudo-terminal of 80x25 with the same TERM.
//
// Kelvor's picker bar is 25 cells wide, whiptail's 12: the k12 column is
// Kelvor moving a bar of 12.
//
// The bound: for the clock, an absolute move and the changed digit; for the
// highlight, per row an absolute move, one background change and the
// row's 25 cells rewritten.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "counted_output.h"
#include "machine/host/renderer.h"
#include "machine/host/term_writer.h"

#include <term.h>  // last: its capability names are macros

namespace {

using namespace kelvor;

struct Figures {
  size_t clockAfterMove = 0, clockSteady = 0, highlight = 0, boundClock = 0, boundHighlight = 0;
  size_t narrowHighlight = 0;   // a bar as wide as whiptail's (12 cells)
  size_t clockCursorShown = 0;  // the cursor shown on row 14, as on the main screen
};

// One clock second beside a shown cursor, the pen already right.
size_t clockWithCursor(const char* term) {
  Page page{};
  for (Cell& c : page) c = Cell{' ', 0x1F};
  fill(page, 1, 57, 10, 0x1F, "11:45:01am");
  CountedOutput o;
  Renderer r(o.out, o.in, term, kRows, kCols);
  const CursorView cursor{13, 0, true};
  r.draw(page, cursor);
  fill(page, 1, 64, 1, 0x1F, "2");
  r.draw(page, cursor);
  o.drain();
  fill(page, 1, 64, 1, 0x1F, "3");
  r.draw(page, cursor);
  size_t n = o.drain();
  r.end();
  o.drain();
  return n;
}

// One move of a `width`-cell bar from row 8 to row 9.
size_t barMove(const char* term, int width) {
  Page page{};
  for (Cell& c : page) c = Cell{' ', 0x1F};
  fill(page, 8, 20, width, 0x4F, "1 Accounting");
  fill(page, 9, 20, width, 0x3F, "2 Backup");
  CountedOutput o;
  Renderer r(o.out, o.in, term, kRows, kCols);
  r.draw(page, CursorView{24, 0, false});
  o.drain();
  fill(page, 8, 20, width, 0x3F);
  fill(page, 9, 20, width, 0x4F);
  r.draw(page, CursorView{24, 0, false});
  size_t n = o.drain();
  r.end();
  o.drain();
  return n;
}

Figures kelvorFigures(const char* term) {
  constexpr uint8_t kScreen = kMenuScreen, kBox = kMenuBox, kBar = kMenuBar;
  Page page = menuPage();

  CountedOutput o;
  Figures f;
  Renderer r(o.out, o.in, term, kRows, kCols);
  CursorView cursor{24, 0, false};
  r.draw(page, cursor);
  o.drain();
  fill(page, 8, 20, 25, kBox);
  fill(page, 9, 20, 25, kBar);
  r.draw(page, cursor);
  f.highlight = o.drain();
  fill(page, 1, 63, 2, kScreen, "02");
  r.draw(page, cursor);
  f.clockAfterMove = o.drain();
  fill(page, 1, 63, 2, kScreen, "03");
  r.draw(page, cursor);
  f.clockSteady = o.drain();

  auto cap = [](const char* name, int a, int b) {
    const char* s = tigetstr(name);
    return s && s != reinterpret_cast<const char*>(-1) ? capWith(s, a, b).size() : size_t{0};
  };
  f.boundClock = cap("cup", 1, 64) + 1;
  bool colours = r.colours() > 0;
  f.boundHighlight =
      colours ? cap("cup", 8, 20) + cap("setab", 6, 0) + 25 + cap("cup", 9, 20) + cap("setab", 1, 0) + 25 : 0;
  r.end();
  o.drain();
  f.narrowHighlight = barMove(term, 12);
  f.clockCursorShown = clockWithCursor(term);
  return f;
}

// Reads what the child writes until it has been quiet for `quiet` ms (or
// `most` ms passed); returns the bytes, appended to `seen`.
size_t readUntilQuiet(int fd, std::string& seen, int quiet = 300, int most = 4000) {
  size_t total = 0;
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, quiet);
    if (n <= 0) break;
    char buf[4096];
    ssize_t got = read(fd, buf, sizeof buf);
    if (got <= 0) break;
    seen.append(buf, static_cast<size_t>(got));
    total += static_cast<size_t>(got);
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(most)) break;
  }
  return total;
}

bool installed(const char* program) {
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Bytes `program` writes for one Down key in a two-item menu; 0 when it
// could not be run.
size_t menuMove(const char* program, const char* term) {
  winsize ws{};
  ws.ws_row = kRows;
  ws.ws_col = kCols;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return 0;
  if (pid == 0) {
    setenv("TERM", term, 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execlp(program, program, "--menu", "Pick one", "10", "40", "2", "1", "Accounting", "2", "Backup",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  readUntilQuiet(master, seen);
  // The key as the terminal sends it: in the keypad mode the program asked for.
  const char* smkx = tigetstr("smkx");
  const char* kcud1 = tigetstr("kcud1");
  bool keypad = smkx && smkx != reinterpret_cast<const char*>(-1) && seen.find(smkx) != std::string::npos;
  std::string down = keypad && kcud1 && kcud1 != reinterpret_cast<const char*>(-1) ? kcud1 : "\x1b[B";
  ssize_t w = write(master, down.data(), down.size());
  (void)w;
  std::string after;
  size_t bytes = readUntilQuiet(master, after);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  return bytes;
}

std::string ratio(size_t a, size_t b) {
  if (b == 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(a) / static_cast<double>(b));
  return buf;
}

}  // namespace

int main() {
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
  const char* terms[] = {"xterm", "xterm-256color", "tmux", "tmux-256color", "screen", "linux", "vt100"};
  const bool haveWhiptail = installed("whiptail"), haveDialog = installed("dialog");
  std::printf("%-15s | %-32s | %-70s\n", "", "clock second (bytes)", "highlight move (bytes)");
  std::printf("%-15s | %6s %6s %5s %5s %6s | %6s %5s %6s %8s %6s %6s %7s %6s\n", "terminal", "kelvor", "steady",
              "shown", "bound", "k/bnd", "kelvor", "bound", "k12", "whiptail", "dialog", "k/bnd", "k12/whp", "k/dlg");
  bool ok = true;
  for (const char* term : terms) {
    Figures f = kelvorFigures(term);
    // The figures of the other programs, with this terminal's key strings.
    int err = 0;
    TERMINAL* current = cur_term;
    setupterm(term, STDOUT_FILENO, &err);
    size_t whip = haveWhiptail ? menuMove("whiptail", term) : 0;
    size_t dlg = haveDialog ? menuMove("dialog", term) : 0;
    del_curterm(cur_term);
    set_curterm(current);
    auto shown = [](bool have, size_t n) { return have ? std::to_string(n) : std::string("n/a"); };
    std::printf("%-15s | %6zu %6zu %5zu %5zu %6s | %6zu %5zu %6zu %8s %6s %6s %7s %6s\n", term, f.clockAfterMove,
                f.clockSteady, f.clockCursorShown, f.boundClock, ratio(f.clockAfterMove, f.boundClock).c_str(),
                f.highlight, f.boundHighlight, f.narrowHighlight, shown(haveWhiptail, whip).c_str(),
                shown(haveDialog, dlg).c_str(), ratio(f.highlight, f.boundHighlight).c_str(),
                ratio(f.narrowHighlight, whip).c_str(), ratio(f.highlight, dlg).c_str());
    ok = ok && f.clockAfterMove <= 16 && (!haveWhiptail || whip == 0 || f.narrowHighlight <= whip);
  }
  if (!haveWhiptail) std::printf("whiptail: not installed\n");
  if (!haveDialog) std::printf("dialog: not installed\n");
  std::printf(
      "kelvor and steady: cursor hidden (steady: the next second, the pen already right); shown: the\n"
      "cursor shown on row 14, as on the main screen; the picker's bar is 25 cells wide, k12 one of 12\n"
      "as whiptail's\n");
  std::printf("clock second within 16 bytes and a bar of whiptail's width within whiptail's bytes: %s\n",
              ok ? "yes" : "NO");
  return ok ? 0 : 1;
}
