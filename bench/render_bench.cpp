// Bytes the host renderer sends to the terminal: a full frame, one move of
// a picker's highlight bar (two rows of 25 cells change attribute), one
// clock second. A highlight move must stay under 130 bytes, so that a menu
// feels immediate even over a slow line.

#include <clocale>
#include <cstdio>
#include <string>

#include "counted_output.h"
#include "machine/host/renderer.h"

int main() {
  using namespace kelvor;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
  CountedOutput o;

  constexpr uint8_t kScreen = kMenuScreen, kBox = kMenuBox, kBar = kMenuBar;
  Page page = menuPage();

  size_t results[2][3] = {};
  for (int visible = 0; visible < 2; ++visible) {
    Renderer r(o.out, o.in, "xterm-256color", kRows, kCols);
    CursorView cursor{24, 0, visible == 1};
    Page p = page;
    r.draw(p, cursor);
    results[visible][0] = o.drain();

    fill(p, 8, 20, 25, kBox);
    fill(p, 9, 20, 25, kBar);
    r.draw(p, cursor);
    results[visible][1] = o.drain();

    fill(p, 1, 63, 2, kScreen, "02");
    r.draw(p, cursor);
    results[visible][2] = o.drain();
    r.end();
    o.drain();
  }
  std::printf("%-16s %12s %12s\n", "bytes", "cursor off", "cursor on");
  const char* names[] = {"full frame", "highlight move", "clock second"};
  for (int k = 0; k < 3; ++k) std::printf("%-16s %12zu %12zu\n", names[k], results[0][k], results[1][k]);
  bool ok = results[0][1] < 130 && results[1][1] < 130;
  std::printf("highlight move under 130 bytes: %s\n", ok ? "yes" : "NO");
  return ok ? 0 : 1;
}
