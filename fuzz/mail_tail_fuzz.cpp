// Who the mail program works for, from any tail: a user only with that
// user's password, the administrator only with the master password, and
// nobody from a name alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "companions/mail/mail_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view tail(reinterpret_cast<const char*>(data), size);
  const std::string master = "SECRET";
  kelvor::mail::PasswordOwner ownerOf = [](std::string_view password) -> std::optional<std::string> {
    if (password == "PW1") return std::string("SMITH");
    if (password == "PW2") return std::string("Mary Ann");
    return std::nullopt;
  };
  kelvor::mail::Identity id = kelvor::mail::identify(tail, master, ownerOf);
  if (id.error.empty() == id.reader.name.empty()) std::abort();
  if (!id.error.empty()) return 0;
  size_t zero = tail.find('\0');
  if (id.reader.administrator) {
    if (zero != std::string_view::npos || tail.size() != master.size()) std::abort();
    return 0;
  }
  if (zero == std::string_view::npos) std::abort();  // a name alone
  std::optional<std::string> owner = ownerOf(tail.substr(zero + 1));
  if (!owner || *owner != id.reader.name || tail.substr(0, zero) != id.reader.name) std::abort();
  return 0;
}
