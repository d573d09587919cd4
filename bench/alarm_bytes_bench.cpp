// Bytes the lockout alarm sends to the terminal: 2634 steps that each clear
// the screen in a new background colour, while the host renderer draws
// only the cells that changed, paced as the host back end paces them. The
// alarm must stay within ten times xterm's bytes of the same run on every
// terminal type listed.
//
// The alarm runs on a virtual clock (it lasts about 29 seconds plus 30
// dark ones), and the frames are paced by the back end's FramePacer: a
// present draws when the frame is due, otherwise the wait draws the waiting
// frame once it is due. The real renderer (ncursesw) writes
// into a pipe, whose bytes are counted.

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "console/screen.h"
#include "counted_output.h"
#include "machine/host/frame_pacer.h"
#include "machine/host/renderer.h"
#include "machine/machine.h"
#include "session/kelvor.h"
#include "session/login.h"

namespace {

using namespace kelvor;

constexpr size_t kTimesXterm = 10;

class PacedTerminal : public Backend {
 public:
  PacedTerminal(CountedOutput& o, const char* term) : renderer_(o.out, o.in, term, kRows, kCols), out_(o) {}
  Micros clock = fromDateTime(1990, 1, 5, 9, 31, 28);
  size_t bytes = 0;
  int frames = 0;

  Micros now() override { return clock; }
  void present(const Machine& m) override {
    if (!renderer_.differs(m.video.pages[0], cursorView(m.video))) {
      dirty_ = false;
    } else if (pacer_.due(clock, renderer_.floods(m.video.pages[0]))) {
      draw(m);
    } else {
      dirty_ = true;
    }
  }
  void wait(Machine& m, Micros deadline, bool) override {
    if (deadline == kNever) throw std::runtime_error("the alarm waits for ever");
    const bool flood = dirty_ && renderer_.floods(m.video.pages[0]);
    if (dirty_ && pacer_.nextDue(flood) <= deadline) {
      clock = std::max(clock, pacer_.nextDue(flood));
      draw(m);
    }
    clock = deadline;
  }
  void bell() override {}
  void playTone(int, Micros) override {}
  void draw(const Machine& m) {
    const bool flood = renderer_.floods(m.video.pages[0]);
    int sent = renderer_.draw(m.video.pages[0], cursorView(m.video));
    bytes += out_.drain();
    pacer_.drawn(clock, sent, flood);
    dirty_ = false;
    ++frames;
  }
  void end() {
    renderer_.end();
    out_.drain();
  }

 private:
  Renderer renderer_;
  CountedOutput& out_;
  FramePacer pacer_;
  bool dirty_ = false;
};

}  // namespace

int main() {
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
  const char* terms[] = {"xterm",         "xterm-256color", "linux",           "tmux",
                         "tmux-256color", "screen",         "screen-256color", "vt100"};
  std::printf("%-16s %8s %12s %14s %10s %s\n", "terminal", "frames", "bytes", "bytes/frame", "x xterm", "within 10x");
  size_t xterm = 0;
  bool ok = true;
  char dir[] = "/tmp/kelvor-alarm-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::filesystem::path drive = dir;
  std::filesystem::create_directory(drive / "KELVOR");
  for (const char* term : terms) {
    CountedOutput o;
    {
      PacedTerminal t(o, term);
      Machine m(t);
      m.drives.roots['C' - 'A'] = drive;  // where the lockout is recorded
      Kelvor k(m);
      // The refusal screen the alarm starts from, drawn before counting.
      printLineAt(m, 21, 10, "Your password is not in the Kelvor database, Please retry.");
      t.draw(m);
      t.bytes = 0;
      t.frames = 0;
      alarmAndLock(k);
      if (xterm == 0) xterm = t.bytes;  // the first row
      bool under = t.bytes <= kTimesXterm * xterm;
      ok = ok && under;
      std::printf("%-16s %8d %12zu %14zu %10.2f %s\n", term, t.frames, t.bytes, t.frames ? t.bytes / t.frames : 0,
                  static_cast<double>(t.bytes) / static_cast<double>(xterm), under ? "yes" : "NO");
      t.end();
    }
  }
  std::filesystem::remove_all(drive);
  return ok ? 0 : 1;
}
