// The user file that the administration program writes, and the log of
// refused passwords.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include "machine/machine.h"
#include "session/record_layouts.h"

namespace kelvor {

inline constexpr const char* kUserFile = "C:\\KELVOR\\USER.LOG";
inline constexpr const char* kDenyFile = "C:\\KELVOR\\DENY.LOG";

struct UserMatch {
  std::string name;   // trailing blanks removed
  std::string level;  // the level byte as stored
};

// Records in the user file, as the login counts them (length / 44, rounded).
int64_t userRecordCount(Machine& m);
// The first record whose password is `typed` (letter case ignored, the
// stored trailing blanks too). The file must exist.
std::optional<UserMatch> findUser(Machine& m, std::string_view typed);

// A refused password may be a near-miss of a real one, so the log never
// holds what was typed: the password field is one "*" per typed character,
// blank-padded to 8 (Enter alone gives 8 blanks). Then the time hh:mm:ss
// with two blanks and the date mm-dd-yyyy: 28 bytes.
std::string denyRecord(std::string_view typed, std::string_view time, std::string_view date);
// Appends the refusal of `typed`, at the machine's time, to DENY.LOG.
void appendDenyRecord(Machine& m, std::string_view typed);

}  // namespace kelvor
