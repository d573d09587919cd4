// The mail files in C:\KELVOR: the index MAIL.NDX and one file per message
// in the directory MAIL. Several Kelvors may use them at once: every change
// holds an exclusive lock on MAIL.NDX, a reader a shared one, so a reader
// sees each message whole or not at all.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "companions/mail/mail_index.h"
#include "machine/machine.h"

namespace kelvor::mail {

inline constexpr const char* kMailIndexFile = "C:\\KELVOR\\MAIL.NDX";
inline constexpr const char* kMailDirectory = "C:\\KELVOR\\MAIL";

struct MailMessage {
  MailRecord record;
  std::string subject;
  std::vector<std::string> lines;
};

// The trimmed, non-empty names of the user file, in file order; none when it is missing.
std::vector<std::string> userNames(Machine& m);
// The name of the user file's first record with this password (as the login
// finds it); nothing without a user file.
std::optional<std::string> passwordOwner(Machine& m, std::string_view password);

// Every whole record of the index, in the order they were written; none
// when the index does not exist.
std::vector<MailRecord> readMailIndex(Machine& m);
// Stores a message from `sender` to `recipient` (already resolved) with the
// machine's date and time. The text goes to a file of its own first; only
// then is its record appended, in one write. Answers "" or why it failed.
std::string sendMail(Machine& m, const std::string& sender, const std::string& recipient, const std::string& subject,
                     const std::vector<std::string>& lines);
// The message of a record; nothing when it has been deleted meanwhile.
std::optional<MailMessage> readMessage(Machine& m, const MailRecord& r);
// Removes the record (the index is written anew and renamed into place) and
// then its text. False when it was no longer there.
bool deleteMail(Machine& m, const MailRecord& r);

}  // namespace kelvor::mail
