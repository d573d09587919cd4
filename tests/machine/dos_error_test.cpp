// The one errno table every file operation goes through.
#include "machine/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace kelvor {
namespace {

TEST(DosError, EachErrnoHasItsDosNumber) {
  const struct {
    int err, dos;
  } cases[] = {
      {ENOENT, 2},
      {ENOTDIR, 3},
      {ENAMETOOLONG, 3},
      {ELOOP, 3},
      {EMFILE, 4},
      {ENFILE, 4},
      {EACCES, 5},
      {EPERM, 5},
      {ETXTBSY, 5},
      {EISDIR, 5},
      {EROFS, 5},
      {EBADF, 6},
      {ENOMEM, 8},
      {EAGAIN, 8},
      {E2BIG, 8},
      {ENOEXEC, 11},
      {ENODEV, 15},
      {ENXIO, 15},
      // A full disk, a quota and a file-size limit are one failure, wherever the write was.
      {ENOSPC, 61},
      {EDQUOT, 61},
      {EFBIG, 61},
      // Anything else is the general failure.
      {EIO, 31},
      {EINVAL, 31},
      {EEXIST, 31},
      {0, 31},
  };
  for (const auto& c : cases) EXPECT_EQ(dosErrorOf(c.err), c.dos) << std::strerror(c.err);
}

}  // namespace
}  // namespace kelvor
