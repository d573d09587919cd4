/*
 * Converts users to and from fixed-length records and checks, reads and rewrites the file made of
 * them. Reading and writing both take the step from the machine's environment, so it must not
 * change between the two. A change to one user means writing the whole list back.
 */
#include "session/user_records.h"

#include "session/password.h"
#include "session/user_file.h"
#include "system/files.h"

namespace kelvor {

std::string userRecordBytes(const UserRecord& u, int step) {
  // The password is padded before it is scrambled, so its blanks are shifted too; parseUserRecord
  // therefore unscrambles first and trims afterwards.
  return recordOf(kUserRecordLength, {{kUserPassword, scramblePassword(field(u.password, kUserPassword.width), step)},
                                      {kUserLevel, std::string(1, u.level)},
                                      {kUserName, u.name}});
}

UserRecord parseUserRecord(std::string_view bytes, int step) {
  // The level is taken by index, so bytes must reach at least past that field.
  return UserRecord{trimRight(unscramblePassword(kUserPassword.of(bytes), step)), bytes[kUserLevel.at],
                    trimRight(kUserName.of(bytes))};
}

std::string userFileLengthProblem(int64_t length) {
  if (length % kUserRecordLength != 0)
    return "its length is no multiple of " + std::to_string(kUserRecordLength) + " bytes";
  return "";
}

std::string userFileProblem(std::string_view data, int64_t firstRecord) {
  std::string problem = userFileLengthProblem(static_cast<int64_t>(data.size()));
  if (!problem.empty()) return problem;
  for (size_t at = 0; at < data.size(); at += kUserRecordLength)
    if (data[at + kUserLevel.at] < '0' || data[at + kUserLevel.at] > '9')
      return "record " + std::to_string(firstRecord + static_cast<int64_t>(at / kUserRecordLength)) +
             " has no level digit";
  return "";
}

std::vector<UserRecord> readUserFile(Machine& m) {
  std::vector<UserRecord> users;
  if (fileLength(m, kUserFile) < 0) return users;
  std::string data = readWholeFile(m, kUserFile);
  int step = passwordStep(m.env);
  // An incomplete record at the end of the file is left out.
  for (size_t at = 0; at + kUserRecordLength <= data.size(); at += kUserRecordLength)
    users.push_back(parseUserRecord(std::string_view(data).substr(at, kUserRecordLength), step));
  return users;
}

void writeUserFile(Machine& m, const std::vector<UserRecord>& users) {
  std::string data;
  int step = passwordStep(m.env);
  for (const UserRecord& u : users) data += userRecordBytes(u, step);
  replaceFile(m, kUserFile, data);
}

}  // namespace kelvor
