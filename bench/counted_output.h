// A terminal output that counts what the renderer writes: a pipe whose
// reading end the benchmark drains between frames.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "machine/video.h"

struct CountedOutput {
  CountedOutput() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("no pipe");
    fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    readFd = fds[0];
    out = fdopen(fds[1], "w");
    in = std::fopen("/dev/null", "r");
  }
  ~CountedOutput() {
    std::fclose(out);
    std::fclose(in);
    close(readFd);
  }
  CountedOutput(const CountedOutput&) = delete;
  CountedOutput& operator=(const CountedOutput&) = delete;

  // The bytes written since the last call.
  size_t drain() {
    std::fflush(out);
    size_t total = 0;
    char buf[65536];
    for (ssize_t n; (n = read(readFd, buf, sizeof buf)) > 0;) total += static_cast<size_t>(n);
    return total;
  }

  int readFd = -1;
  FILE* out = nullptr;  // the renderer's terminal
  FILE* in = nullptr;   // its input side, never read
};

// Cells from `col` on, `len` of them, take `attr`; `text` (blank-padded) when given.
inline void fill(kelvor::Page& p, int row, int col, int len, uint8_t attr, const char* text = nullptr) {
  for (int i = 0; i < len; ++i) {
    kelvor::Cell& c = p[row * kelvor::kCols + col + i];
    c.attr = attr;
    if (text) c.ch = static_cast<uint8_t>(*text ? *text++ : ' ');
  }
}

// The frame the byte benchmarks start from: a title with the clock, a box of
// seven entries with the highlight bar on the first.
inline constexpr uint8_t kMenuScreen = 0x1F, kMenuBox = 0x3F, kMenuBar = 0x4F;
inline kelvor::Page menuPage() {
  kelvor::Page page{};
  for (kelvor::Cell& c : page) c = kelvor::Cell{' ', kMenuScreen};
  fill(page, 1, 34, 11, kMenuScreen, "Kelvor V1.1");
  fill(page, 1, 57, 10, kMenuScreen, "11:45:01am");
  const char* entries[] = {"Accounting", "Backup", "Calendar", "Database", "Editor", "Files", "Games"};
  for (int i = 0; i < 7; ++i) fill(page, 8 + i, 20, 25, i == 0 ? kMenuBar : kMenuBox, entries[i]);
  page[7 * kelvor::kCols + 19] = kelvor::Cell{0xD5, kMenuBox};  // a box corner, a multi-byte glyph
  return page;
}
