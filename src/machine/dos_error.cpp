#include "machine/dos_error.h"

#include <cerrno>
#include "machine/drives.h"

namespace kelvor {

int dosErrorOf(int err) {
  switch (err) {
    case ENOENT: return doserr::FileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return doserr::PathNotFound;
    case EMFILE: case ENFILE: return 4;  // too many open files
    case EACCES: case EPERM: case ETXTBSY: case EISDIR: case EROFS: return doserr::AccessDenied;
    case EBADF: return 6;  // invalid handle
    case ENOMEM: case EAGAIN: case E2BIG: return doserr::NotEnoughMemory;
    case ENOEXEC: return doserr::BadFormat;
    case ENODEV: case ENXIO: return doserr::InvalidDrive;
    default: return 31;   // general failure
  }
}

}  // namespace kelvor
