#include "executor/swap_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include "executor/instance_file.h"
#include "machine/dos_error.h"

namespace kelvor {

std::string takeImage(const Machine& m) {
  std::string image;
  image.reserve(kImageUnit);
  for (int p = 1; p < kPages; ++p) {
    for (const Cell& c : m.video.pages[p]) {
      image += static_cast<char>(c.ch);
      image += static_cast<char>(c.attr);
    }
  }
  const Video& v = m.video;
  for (int x : {v.fg, v.bg, v.border, int{v.cursorStart}, int{v.cursorEnd}}) image += static_cast<char>(x);
  image.resize(kImageUnit, '\0');
  return image;
}

void putImage(Machine& m, const std::string& image) {
  size_t i = 0;
  auto byte = [&] { return static_cast<uint8_t>(image[i++]); };
  for (int p = 1; p < kPages; ++p) {
    for (Cell& c : m.video.pages[p]) {
      c.ch = byte();
      c.attr = byte();
    }
  }
  Video& v = m.video;
  v.fg = byte();
  v.bg = byte();
  v.border = byte();
  v.cursorStart = byte();
  v.cursorEnd = byte();
}

int writeSwapFile(Machine& m, Executor& e, const std::string& image) {
  int status = 0;
  if (lseek(e.swapHandle, 0, SEEK_SET) < 0) status = 256 + dosErrorOf(errno);
  for (size_t done = 0; status == 0 && done < image.size();) {
    ssize_t n = write(e.swapHandle, image.data() + done, image.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
      status = execstatus::SwapShort;  // the disk is full: DOS writes fewer bytes
    } else {
      status = 256 + dosErrorOf(errno);
    }
  }
  if (status != 0) {
    forgetSwapFile(m, e, true);
    return status;
  }
  e.swapHandle = -1;  // the file stays held, for readSwapFile
  return 0;
}

void forgetSwapFile(Machine& m, Executor& e, bool remove) {
  e.swapHandle = -1;
  releaseFile(m, e.swapHeld, remove);
  e.swapFile.clear();
}

bool readSwapFile(Machine& m, Executor& e, std::string& image) {
  // The file that was written, read through the descriptor that holds its
  // lock, while its name in the held directory still leads to it.
  if (!stillNamed(e.swapHeld)) {
    forgetSwapFile(m, e, false);
    return false;
  }
  image.assign(kImageUnit, '\0');
  size_t done = 0;
  while (done < image.size()) {
    ssize_t n = pread(e.swapHeld.lock, image.data() + done, image.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool whole = done == image.size();
  forgetSwapFile(m, e, whole);  // a broken one stays for whoever looks, until a sweep
  return whole;
}

}  // namespace kelvor
