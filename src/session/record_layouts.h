// The fixed-length records of the drive's files, field by field: Kelvor's
// writers and readers and the companions' all place and take their fields by
// these. Each field follows the one before it, so a record is its fields in
// order and nothing else.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kelvor {

struct RecordField {
  size_t at = 0;
  size_t width = 0;
  constexpr size_t end() const { return at + width; }
  // The field's bytes in a record; what a short record lacks is left off.
  std::string_view of(std::string_view record) const {
    return at < record.size() ? record.substr(at, width) : std::string_view{};
  }
};

constexpr RecordField firstField(size_t width) { return {0, width}; }
constexpr RecordField after(RecordField before, size_t width) { return {before.end(), width}; }

struct FieldText {
  RecordField field;
  std::string_view text;
};
// A record of `length` blanks with each text in its field, cut or padded
// with blanks to the field's width.
std::string recordOf(size_t length, std::initializer_list<FieldText> fields);

// UNHU.LOG, the session log. Times are hh:mm, the hours a duration text
// (" 2.2"), the date mm-dd-yyyy.
inline constexpr RecordField kSessionUser = firstField(25);  // in capitals
inline constexpr RecordField kSessionLogin = after(kSessionUser, 5);
inline constexpr RecordField kSessionLogoff = after(kSessionLogin, 5);
inline constexpr RecordField kSessionHours = after(kSessionLogoff, 5);
inline constexpr RecordField kSessionDate = after(kSessionHours, 10);
constexpr int kSessionRecordLength = static_cast<int>(kSessionDate.end());

// UNHP.LOG and PNHU.LOG, the runs of programs; PNH.LOG has no user field.
inline constexpr RecordField kRunProgram = firstField(12);  // the catalogue's program file
inline constexpr RecordField kRunStart = after(kRunProgram, 5);
inline constexpr RecordField kRunEnd = after(kRunStart, 5);
inline constexpr RecordField kRunHours = after(kRunEnd, 5);
inline constexpr RecordField kRunDate = after(kRunHours, 10);
inline constexpr RecordField kRunUser = after(kRunDate, 25);  // in capitals
constexpr int kProgramUseLength = static_cast<int>(kRunUser.end());
constexpr int kPnhRecordLength = static_cast<int>(kRunDate.end());

// DENY.LOG, the refused passwords: one "*" per typed character, hh:mm:ss, mm-dd-yyyy.
inline constexpr RecordField kDenyPassword = firstField(8);
inline constexpr RecordField kDenyTime = after(kDenyPassword, 10);
inline constexpr RecordField kDenyDate = after(kDenyTime, 10);
constexpr int kDenyRecordLength = static_cast<int>(kDenyDate.end());

// USER.LOG: the password scrambled, the level digit, the name, reserved blanks.
inline constexpr RecordField kUserPassword = firstField(8);
inline constexpr RecordField kUserLevel = after(kUserPassword, 1);
inline constexpr RecordField kUserName = after(kUserLevel, 25);
inline constexpr RecordField kUserReserved = after(kUserName, 10);
constexpr int kUserRecordLength = static_cast<int>(kUserReserved.end());

// The catalogue's record files, MSTRPRG1.LOG to MSTRPRG3.LOG.
inline constexpr RecordField kEntryTitle = firstField(25);
inline constexpr RecordField kEntryDirectory = after(kEntryTitle, 25);
inline constexpr RecordField kEntryProgramFile = after(kEntryDirectory, 12);
inline constexpr RecordField kEntryParameters = after(kEntryProgramFile, 30);
inline constexpr RecordField kEntryLevel = after(kEntryParameters, 1);
inline constexpr RecordField kEntryPauseAfter = after(kEntryLevel, 1);
inline constexpr RecordField kEntryAskParameters = after(kEntryPauseAfter, 1);
constexpr int kCatalogueRecordLength = static_cast<int>(kEntryAskParameters.end());

// MAIL.NDX: recipient and sender are names as the user file holds them.
inline constexpr RecordField kMailRecipient = firstField(25);
inline constexpr RecordField kMailSender = after(kMailRecipient, 25);
inline constexpr RecordField kMailDate = after(kMailSender, 10);  // mm-dd-yyyy
inline constexpr RecordField kMailTime = after(kMailDate, 10);    // hh:mm:ss
inline constexpr RecordField kMailFile = after(kMailTime, 10);    // the message file
constexpr int kMailRecordLength = static_cast<int>(kMailFile.end());

}  // namespace kelvor
