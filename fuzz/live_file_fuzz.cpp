// The state file of a running Kelvor (KELVOR.SES) and the logoff request
// (KELVOR.REQ) as kelvor-admin and Kelvor may find them: torn, edited, any
// bytes. The first byte chooses which; for the state file its low bit also
// puts a right checksum after the rest, so that the fields behind it are
// reached. Whatever reads comes back the same when written again, and the
// lines of who never hand a control character to the terminal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "companions/admin/sessions.h"
#include "session/live_file.h"

namespace {

// The file's own checksum, FNV-1a 64 over all before it.
std::string withSum(std::string body) {
  uint64_t h = 14695981039346656037ull;
  for (char c : body) {
    h ^= static_cast<uint8_t>(c);
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return body + "\nsum=" + hex + "\n";
}

void checkLive(const std::string& bytes) {
  std::optional<kelvor::LiveRecord> r = kelvor::parseLiveFile(bytes);
  if (!r) return;
  std::optional<kelvor::LiveRecord> again = kelvor::parseLiveFile(kelvor::liveFileBytes(r->state, r->screen));
  if (!again || again->screen != r->screen ||
      kelvor::liveFileBytes(again->state, again->screen) != kelvor::liveFileBytes(r->state, r->screen))
    std::abort();
  std::vector<kelvor::admin::LiveSlot> all{{7, *r}};
  for (auto f : {kelvor::admin::ListFormat::Text, kelvor::admin::ListFormat::Csv, kelvor::admin::ListFormat::Json})
    for (const std::string& line : kelvor::admin::whoLines(all, kelvor::fromDateTime(2027, 3, 1, 10, 0, 0), f))
      for (char c : line)
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7f) std::abort();
  kelvor::admin::sessionEntry(all[0], 0, 70);
}

void checkRequest(const std::string& bytes) {
  std::optional<kelvor::LogoffRequest> r = kelvor::parseLogoffRequest(bytes);
  if (!r) return;
  if (r->message.size() > kelvor::kLogoffMessageWidth) std::abort();
  std::optional<kelvor::LogoffRequest> again = kelvor::parseLogoffRequest(kelvor::logoffRequestBytes(*r));
  if (!again || again->id != r->id || again->message != r->message) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 2) {
    checkRequest(rest);
  } else {
    checkLive((data[0] & 1) ? withSum(rest) : rest);
  }
  return 0;
}
