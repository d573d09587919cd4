// The mail index reader on any bytes: every whole record parses, writes back
// to the same 80 bytes, and the rights checks hold on whatever it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "companions/mail/mail_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<kelvor::mail::MailRecord> records = kelvor::mail::parseMailIndex(bytes);
  if (records.size() != size / kelvor::kMailRecordLength) std::abort();
  kelvor::mail::MailReader user{"SMITH", false}, admin{kelvor::mail::kAdministrator, true};
  for (size_t i = 0; i < records.size(); ++i) {
    std::string back = kelvor::mail::formatMailRecord(records[i]);
    if (back != bytes.substr(i * kelvor::kMailRecordLength, kelvor::kMailRecordLength)) std::abort();
    if (!kelvor::mail::inMailbox(records[i], admin) || !kelvor::mail::mayDelete(records[i], admin)) std::abort();
    if (kelvor::mail::mayDelete(records[i], user) && !kelvor::mail::inMailbox(records[i], user)) std::abort();
  }
  return 0;
}
