#include "session/user_file.h"

#include <algorithm>
#include <array>

#include "console/date_text.h"
#include "session/password.h"
#include "system/files.h"

namespace kelvor {

int64_t userRecordCount(Machine& m) { return recordCount(m, kUserFile, kUserRecordLength, Rounding::Nearest); }

std::optional<UserMatch> findUser(Machine& m, std::string_view typed) {
  // The stored bytes that match at each place of the password field: the
  // unscrambled character, in capitals, is that of the typed password, and a
  // blank past its end. A large file is then searched without unscrambling or
  // copying a single record.
  std::string want = upperCase(typed);
  int step = passwordStep(m.env);
  std::array<std::array<bool, 256>, kUserPassword.width> matches{};
  // The stored field loses its trailing blanks, so a password ending in one never matches.
  bool possible = want.size() <= matches.size() && (want.empty() || want.back() != ' ');
  for (size_t i = 0; i < matches.size() && possible; ++i) {
    unsigned char expected = static_cast<unsigned char>(i < want.size() ? want[i] : ' ');
    for (int stored = 0; stored < 256; ++stored) {
      int code = std::max(0, stored - static_cast<int>(i + 1) * step);
      if (code >= 'a' && code <= 'z') code -= 32;
      matches[i][stored] = code == expected;
    }
  }
  std::optional<UserMatch> found;
  scanRecords(m, kUserFile, kUserRecordLength, Rounding::Nearest, [&](std::string_view records) {
    for (size_t at = 0; at < records.size(); at += kUserRecordLength) {
      const auto* p = reinterpret_cast<const unsigned char*>(records.data() + at + kUserPassword.at);
      if (matches[0][p[0]] && matches[1][p[1]] && matches[2][p[2]] && matches[3][p[3]] && matches[4][p[4]] &&
          matches[5][p[5]] && matches[6][p[6]] && matches[7][p[7]]) {
        std::string_view record = records.substr(at, kUserRecordLength);
        found = UserMatch{trimRight(kUserName.of(record)), std::string(kUserLevel.of(record))};
        return true;
      }
    }
    return false;
  });
  return found;
}

std::string denyRecord(std::string_view typed, std::string_view time, std::string_view date) {
  return recordOf(kDenyRecordLength,
                  {{kDenyPassword, std::string(typed.size(), '*')}, {kDenyTime, time}, {kDenyDate, date}});
}

void appendDenyRecord(Machine& m, std::string_view typed) {
  DateTime now = m.dateTime();
  appendRecord(m, kDenyFile, denyRecord(typed, dosTime(now), dosDate(now)), Rounding::Nearest);
}

}  // namespace kelvor
