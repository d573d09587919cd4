#include "session/user_file.h"

#include "console/date_text.h"
#include "session/password.h"
#include "system/files.h"

namespace kelvor {

int64_t userRecordCount(Machine& m) { return recordCount(m, kUserFile, kUserRecordLength, Rounding::Nearest); }

std::optional<UserMatch> findUser(Machine& m, std::string_view typed) {
  // One read of the whole file: a large user file costs one system call, not one per record.
  std::string data = readWholeFile(m, kUserFile);
  size_t count = (data.size() + kUserRecordLength / 2) / kUserRecordLength;
  data.resize(count * kUserRecordLength, '\0');  // a short last record reads on as zeros
  std::string want = upperCase(typed);
  int step = passwordStep(m.env);
  for (size_t n = 0; n < count; ++n) {
    std::string_view record(data.data() + n * kUserRecordLength, kUserRecordLength);
    if (upperCase(trimRight(unscramblePassword(record.substr(0, 8), step))) == want)
      return UserMatch{trimRight(record.substr(9, 25)), std::string(record.substr(8, 1))};
  }
  return std::nullopt;
}

std::string denyRecord(std::string_view typed, std::string_view time, std::string_view date) {
  return field(std::string(typed.size(), '*'), 8) + field(time, 10) + field(date, 10);
}

void appendDenyRecord(Machine& m, std::string_view typed) {
  DateTime now = m.dateTime();
  appendRecord(m, kDenyFile, denyRecord(typed, dosTime(now), dosDate(now)), Rounding::Nearest);
}

}  // namespace kelvor
