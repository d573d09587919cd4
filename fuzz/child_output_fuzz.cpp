// Any bytes a child may write, cut into reads anywhere, through the whole
// path of its output into page 0, on a terminal above reserved rows. Now and
// then a nested program has the whole screen for a while, as when the child
// starts one. Aborts when a cell outside the child's rows changes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "executor/child_screen.h"
#include "machine/machine.h"
#include "machine/sim/sim_backend.h"

namespace {

using kelvor::Cell;
using kelvor::kCols;
using kelvor::kRows;

struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t take() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

void fill(kelvor::Machine& m, int from) {
  for (int r = from; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) m.video.at(0, r, c) = Cell{static_cast<uint8_t>('A' + r), 0x1E};
}

void check(const kelvor::Machine& m, int from) {
  for (int r = from; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c)
      if (m.video.at(0, r, c) != Cell{static_cast<uint8_t>('A' + r), 0x1E}) std::abort();
  if (m.video.row < 0 || m.video.row >= from || m.video.col < 0 || m.video.col >= kCols) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  int reserved = 1 + in.take() % 3;
  int own = kRows - reserved;
  kelvor::SimBackend backend;
  kelvor::Machine m(backend);
  fill(m, own);
  std::string answers;
  kelvor::ChildScreen screen(m, own, answers, (in.take() & 1) == 0);
  bool nested = false;
  while (in.size > 0) {
    // A control byte: the length of the next read, and now and then a
    // nested program starting or ending.
    uint8_t control = in.take();
    if ((control & 0xF0) == 0xF0) {
      nested = !nested;
      screen.resize(nested ? kRows : own);
      if (!nested) fill(m, own);  // the reserved rows come back
      continue;
    }
    size_t n = std::min<size_t>(in.size, 1 + (control & 0x7F) * (control & 0x80 ? 16 : 1));
    screen.feed(std::string_view(reinterpret_cast<const char*>(in.data), n));
    in.data += n;
    in.size -= n;
    if (!nested) check(m, own);
    if (answers.size() > 4096) answers.clear();
  }
  return 0;
}
