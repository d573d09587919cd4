// USER.LOG as anyone who can write the drive may leave it: any length, any
// bytes. The search must answer without a fault, and a user it finds has a
// one-byte level and a name of at most 25 characters without trailing blanks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_drive.h"
#include "session/user_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kelvor::fuzz::Drive& d = kelvor::fuzz::drive();
  // The first byte up to a zero is the typed password, the rest the file.
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t zero = in.find('\0');
  std::string typed(in.substr(0, zero == std::string_view::npos ? 0 : std::min<size_t>(zero, 8)));
  std::string_view file = zero == std::string_view::npos ? in : in.substr(zero + 1);
  d.write("KELVOR/USER.LOG", file);
  int64_t count = kelvor::userRecordCount(d.m);
  if (count != static_cast<int64_t>((file.size() + 22) / 44)) std::abort();
  if (std::optional<kelvor::UserMatch> u = kelvor::findUser(d.m, typed)) {
    if (u->level.size() != 1 || u->name.size() > 25) std::abort();
    if (!u->name.empty() && u->name.back() == ' ') std::abort();
  }
  return 0;
}
