// A menu entry for a program of this machine: a script on the drive that
// runs it, as the demonstration's C:\DEMO\*.BAT do.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "machine/drives.h"

namespace kelvor::admin {

// The words of an --args text: split at blanks, a word in '…' or "…" kept
// whole with its blanks; nothing in them is expanded.
std::vector<std::string> argumentWords(std::string_view text);
// The script: exec of `program` with `args`, each quoted for sh, then the
// entry's own parameters.
std::string wrapperScript(const std::string& program, const std::vector<std::string>& args);
// The script's 8.3 name for a host program: the first 8 letters, digits,
// - or _ of its file name in capitals, and .BAT ("/usr/bin/nano" NANO.BAT).
std::string wrapperName(const std::string& program);
// Why `program` cannot be run by the script: an absolute path to an
// executable regular file; empty when it can.
std::string hostProgramProblem(const std::string& program);
// Makes the directory `dosDir` (C:\BIN\, every missing level) and puts the
// script `name` into it, 0755 both, through the drive's descriptors. An
// existing script of the same text is kept; another file of the name, one
// others may write, or a directory they may write is refused (AdminError).
void writeWrapper(const Drives& d, const std::string& dosDir, const std::string& name, const std::string& script);

}  // namespace kelvor::admin
