// The user file as a whole, for the administration program: every record
// read, and the file written anew. The login's own search is findUser.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "machine/machine.h"

namespace kelvor {

struct UserRecord {
  std::string password;  // in clear, without the padding
  char level = '0';
  std::string name;  // without the padding
  bool operator==(const UserRecord&) const = default;
};

// The 44 bytes of one record: the password padded to 8 and scrambled, the
// level, the name padded to 25, ten reserved blanks.
std::string userRecordBytes(const UserRecord& u, int step);
UserRecord parseUserRecord(std::string_view bytes, int step);
// Why the bytes are not a user file (a length that is no multiple of 44, a
// level that is no digit); empty when they are one. A large file is checked
// a block of whole records at a time: its length, then each block with the
// number of its first record.
std::string userFileLengthProblem(int64_t length);
std::string userFileProblem(std::string_view data, int64_t firstRecord = 1);
// Every record of C:\KELVOR\USER.LOG; none when it is missing.
std::vector<UserRecord> readUserFile(Machine& m);
// Replaces C:\KELVOR\USER.LOG whole (a new file renamed over the old).
void writeUserFile(Machine& m, const std::vector<UserRecord>& users);

}  // namespace kelvor
