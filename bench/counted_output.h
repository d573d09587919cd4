// A terminal output that counts what the renderer writes: a pipe whose
// reading end the benchmark drains between frames.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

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
