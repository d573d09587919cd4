/*
 * Turns a host errno into a DOS number; several errnos share one, and any unlisted value, 0
 * included, gives GeneralFailure, so it is meaningful only after a failure.
 */
#include "machine/dos_error.h"

#include <cerrno>

namespace kelvor {

int dosErrorOf(int err) {
  switch (err) {
    case ENOENT: return doserr::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return doserr::PathNotFound;
    case EMFILE:
    case ENFILE: return doserr::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case ETXTBSY:
    case EISDIR:
    case EROFS: return doserr::AccessDenied;
    case EBADF: return doserr::InvalidHandle;
    case ENOMEM:
    // fork reports a process limit as EAGAIN, which thus reads as a lack of memory.
    case EAGAIN:
    case E2BIG: return doserr::NotEnoughMemory;
    case ENOEXEC: return doserr::BadFormat;
    case ENODEV:
    case ENXIO: return doserr::InvalidDrive;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return doserr::DiskFull;
    default: return doserr::GeneralFailure;
  }
}

}  // namespace kelvor
