// Any bytes a child may write, cut into reads anywhere, into two terminals:
// one that puts plain text straight into the cells and one that gives every
// byte to libvterm in the same writes. Aborts when their cells, cursors or
// answers part.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "executor/child_screen.h"
#include "machine/machine.h"
#include "machine/sim/sim_backend.h"

namespace {

struct Terminal {
  explicit Terminal(bool fast) : screen(m, kelvor::kRows, answers, fast) {}
  kelvor::SimBackend backend;
  kelvor::Machine m{backend};
  std::string answers;
  kelvor::ChildScreen screen;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Terminal fast(true), plain(false);
  while (size > 0) {
    // A control byte: the length of the next read.
    size_t n = std::min<size_t>(size - 1, 1 + (data[0] & 0x7F) * (data[0] & 0x80 ? 16 : 1));
    std::string_view read(reinterpret_cast<const char*>(data + 1), n);
    fast.screen.feed(read);
    plain.screen.feed(read);
    data += n + 1;
    size -= n + 1;
  }
  if (fast.m.video.pages[0] != plain.m.video.pages[0] || fast.m.video.row != plain.m.video.row ||
      fast.m.video.col != plain.m.video.col || fast.answers != plain.answers)
    std::abort();
  return 0;
}
