// DENY.CNT, the per-terminal count of refused passwords, as it may be found:
// torn, edited, any bytes. Reading it answers at most two refusals and at
// most a lockout's seconds; counting a refusal leaves every other terminal's
// record as it was and leaves one that reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_drive.h"
#include "session/login_attempts.h"
#include "system/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  kelvor::fuzz::Drive& d = kelvor::fuzz::drive();
  // The first byte picks the terminal (one of the file's own names often),
  // the second a time of day, the rest is the file.
  std::string file(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string terminal;
  size_t records = file.size() / kelvor::kAttemptsRecordLength;
  if (records && (data[0] & 1)) {
    size_t i = (data[0] >> 1) % records;
    terminal = kelvor::trimRight(file.substr(i * kelvor::kAttemptsRecordLength, kelvor::kTerminalWidth));
  } else if (data[0] & 2) {
    terminal = "/dev/pts/" + std::to_string(data[0] >> 2);
  }
  d.backend.setTimeOfDay(kelvor::fromDateTime(1990, 1, 5, 9, 31, 10) +
                         static_cast<kelvor::Micros>(data[1]) * 7 * kelvor::kSecond);
  d.write("KELVOR/DENY.CNT", file);

  kelvor::LoginState s = kelvor::loginState(d.m, terminal);
  if (s.refusals < 0 || s.refusals > 2 || s.darkSeconds < 0 || s.darkSeconds > 65) std::abort();
  int n = kelvor::countRefusal(d.m, terminal);
  if (n < 1 || n > 3 || n != s.refusals + 1) std::abort();

  std::string now = d.read("KELVOR/DENY.CNT");
  std::string key = kelvor::field(terminal, kelvor::kTerminalWidth);
  size_t mine = std::string::npos;
  for (size_t i = 0; i * kelvor::kAttemptsRecordLength < now.size(); ++i) {
    size_t at = i * kelvor::kAttemptsRecordLength;
    bool ours = now.compare(at, kelvor::kTerminalWidth, key) == 0 && mine == std::string::npos &&
                at + kelvor::kAttemptsRecordLength <= now.size();
    if (ours) {
      mine = at;
      if (!kelvor::parseAttemptsRecord(std::string_view(now).substr(at, kelvor::kAttemptsRecordLength))) std::abort();
    } else if (now.compare(at, kelvor::kAttemptsRecordLength, file, at, kelvor::kAttemptsRecordLength) != 0) {
      std::abort();  // another terminal's record changed
    }
  }
  if (mine == std::string::npos) std::abort();
  kelvor::LoginState after = kelvor::loginState(d.m, terminal);
  if (n == 3 ? (after.refusals != 0 || after.darkSeconds != 65) : after.refusals != n) std::abort();
  kelvor::clearRefusals(d.m, terminal);
  if (kelvor::loginState(d.m, terminal).refusals != 0) std::abort();
  return 0;
}
