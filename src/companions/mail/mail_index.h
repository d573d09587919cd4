// The mail index MAIL.NDX and who may see what in it. Pure functions on
// records; the files themselves are in mail_store.h.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "session/record_layouts.h"

namespace kelvor::mail {

constexpr size_t kMailNameWidth = kMailRecipient.width;
inline constexpr const char* kAllUsers = "All Users";
// The name a master-password session works under (Kelvor's own, without its trailing blank).
inline constexpr const char* kAdministrator = "System_Administrator";

// One record of MAIL.NDX (session/record_layouts.h), texts with their
// padding removed. The recipient is a name exactly as the user file holds
// it, or "All Users"; Kelvor looks at nothing else.
struct MailRecord {
  std::string recipient, sender, date, time, file;
  bool operator==(const MailRecord&) const = default;
};

std::string formatMailRecord(const MailRecord& r);   // 80 bytes
MailRecord parseMailRecord(std::string_view bytes);  // the first 80 bytes
// Every whole record of an index; a short piece at the end (a write that
// never finished) is not a record.
std::vector<MailRecord> parseMailIndex(std::string_view data);

// Who reads: a user by name, or the administrator, who sees every message.
struct MailReader {
  std::string name;
  bool administrator = false;
};

// The reader's messages: those to its name exactly (letter case kept) and
// those to All Users; the administrator's are all of them.
bool inMailbox(const MailRecord& r, const MailReader& who);
// A message to one reader is that reader's to delete; one to All Users
// belongs to its sender. The administrator may delete any.
bool mayDelete(const MailRecord& r, const MailReader& who);

// Who the mail program is working for, from the text Kelvor hands it: the
// master password (letter case ignored) means the administrator; a user
// comes as name, byte 0, password, and the password must be that user's
// (the user file's first record with it names the user, as at the login).
// `ownerOf` answers that record's name for a password. `error` is set when
// neither holds: a name alone proves nothing.
struct Identity {
  MailReader reader;
  std::string error;
};
using PasswordOwner = std::function<std::optional<std::string>(std::string_view password)>;
Identity identify(std::string_view tail, std::string_view masterPassword, const PasswordOwner& ownerOf);

// The recipient a typed name means: All Users, the administrator, or a user
// of the user file (the exact name first, else the one name that differs
// only in letter case). `error` says why there is none.
struct Recipient {
  std::string name;
  std::string error;
};
Recipient resolveRecipient(std::string_view typed, const std::vector<std::string>& users);

}  // namespace kelvor::mail
