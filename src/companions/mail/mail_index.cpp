/*
 * Converts mail index records between bytes and text, and decides who the reader is, which
 * messages that reader sees or may delete, and whom a typed recipient means. It works on its
 * arguments alone; the lookup of a password's owner comes in as a function. Decisions that can
 * fail answer a struct whose error text is empty on success, so callers test error before they use
 * the name or reader.
 */
#include "companions/mail/mail_index.h"

#include <algorithm>

#include "system/files.h"

namespace kelvor::mail {

namespace {

std::string trimmed(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string() : trimRight(text.substr(start));
}

bool sameIgnoringCase(std::string_view a, std::string_view b) { return upperCase(a) == upperCase(b); }

}  // namespace

std::string formatMailRecord(const MailRecord& r) {
  return recordOf(kMailRecordLength, {{kMailRecipient, r.recipient},
                                      {kMailSender, r.sender},
                                      {kMailDate, r.date},
                                      {kMailTime, r.time},
                                      {kMailFile, r.file}});
}

MailRecord parseMailRecord(std::string_view bytes) {
  // The view and the slices cut from it point into b, which therefore has to live until the
  // record's own strings are built.
  std::string b = field(bytes, kMailRecordLength);
  std::string_view v(b);
  return MailRecord{trimRight(kMailRecipient.of(v)), trimRight(kMailSender.of(v)), trimRight(kMailDate.of(v)),
                    trimRight(kMailTime.of(v)), trimRight(kMailFile.of(v))};
}

std::vector<MailRecord> parseMailIndex(std::string_view data) {
  std::vector<MailRecord> records;
  records.reserve(data.size() / kMailRecordLength);
  // The condition asks for a whole record, so 200 bytes give two records of 80 and the last 40 are
  // passed over.
  for (size_t at = 0; at + kMailRecordLength <= data.size(); at += kMailRecordLength)
    records.push_back(parseMailRecord(data.substr(at, kMailRecordLength)));
  return records;
}

bool inMailbox(const MailRecord& r, const MailReader& who) {
  return who.administrator || r.recipient == kAllUsers || r.recipient == who.name;
}

bool mayDelete(const MailRecord& r, const MailReader& who) {
  if (who.administrator) return true;
  // The sender has no say over a message to one person: what Ann sent to Bob is Bob's to delete.
  return r.recipient == kAllUsers ? r.sender == who.name : r.recipient == who.name;
}

Identity identify(std::string_view tail, std::string_view masterPassword, const PasswordOwner& ownerOf) {
  if (tail.empty()) return Identity{{}, "No user was given: the mail program is started from Kelvor."};
  // The zero byte tells the two forms apart: without one the whole text can only be the master
  // password.
  size_t zero = tail.find('\0');
  if (zero == std::string_view::npos) {
    if (!masterPassword.empty() && sameIgnoringCase(tail, masterPassword))
      return Identity{MailReader{kAdministrator, true}, ""};
    return Identity{{}, "No password was given: the mail program is started from Kelvor."};
  }
  std::string name(tail.substr(0, zero));
  std::string_view password = tail.substr(zero + 1);
  std::optional<std::string> owner;
  // The owner is looked up by the password and then compared with the name, letter case included.
  // If either part is empty the lookup is not made, and the empty owner leads to the refusal.
  if (!name.empty() && !password.empty()) owner = ownerOf(password);
  if (owner && *owner == name) return Identity{MailReader{name, false}, ""};
  return Identity{{}, "\"" + name + "\" is not a user of this system with that password."};
}

Recipient resolveRecipient(std::string_view typed, const std::vector<std::string>& users) {
  std::string name = trimmed(typed);
  if (name.empty()) return Recipient{"", "Type the name of a user, or All Users."};
  if (sameIgnoringCase(name, kAllUsers)) return Recipient{kAllUsers, ""};
  if (sameIgnoringCase(name, kAdministrator)) return Recipient{kAdministrator, ""};
  if (std::find(users.begin(), users.end(), name) != users.end()) return Recipient{name, ""};
  std::vector<std::string> near;
  // With the users Ann and ANN, typing ann finds two names and is refused, while Ann was already
  // matched exactly above. A name that stands twice in the list counts once, so it does not look
  // ambiguous.
  for (const std::string& u : users)
    if (sameIgnoringCase(u, name) && std::find(near.begin(), near.end(), u) == near.end()) near.push_back(u);
  if (near.size() == 1) return Recipient{near[0], ""};
  if (near.empty()) return Recipient{"", "There is no user named \"" + name + "\"."};
  return Recipient{"", "Several users are named \"" + name + "\": type the name with its capitals."};
}

}  // namespace kelvor::mail
