// The command lines that start the companion programs (docs/companions.md).
// Each names its program where Kelvor checked that it exists, so the file
// tested is the file started whatever the current directory is; the
// program sees the same name, control bytes and directory either way. What
// follows the control bytes (a password or a name) is not part of the line:
// it goes over a pipe, see runCommandLine.
#pragma once
#include <string_view>

namespace kelvor::companion {

inline constexpr std::string_view kAdminFile = "C:\\KELVOR\\ADMIN.EXE";
inline constexpr std::string_view kCalcFile = "C:\\KELVOR\\CALC.EXE";
inline constexpr std::string_view kMailFile = "C:\\KELVOR\\MAIL.EXE";

inline constexpr std::string_view kAdminLine = "C:\\KELVOR\\ADMIN \x01";
inline constexpr std::string_view kCalcLine = "C:\\KELVOR\\CALC.EXE \x02\x03";
inline constexpr std::string_view kMailLine = "C:\\KELVOR\\MAIL.EXE \x04";

}  // namespace kelvor::companion
