/*
 * Turns a failed fileExists into an error box, setting the error code before showError is called.
 */
#include "tools/companion_start.h"

#include "machine/dos_error.h"
#include "session/error_box.h"
#include "system/services.h"

namespace kelvor {

bool companionPresent(Kelvor& k, std::string_view file) {
  if (fileExists(k.m, file) == 0) return true;
  k.errorCode = doserr::FileMissing;
  showError(k);
  return false;
}

}  // namespace kelvor
