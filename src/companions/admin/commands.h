// kelvor-admin's commands for scripts: init, user, menu, config, report.
#pragma once
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "machine/drives.h"
#include "machine/timebase.h"
#include "session/guess_limit.h"

namespace kelvor::admin {

struct CommandIo {
  std::istream* in = nullptr;
  bool inIsTerminal = false;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  // Drive C as kelvor would find it; --drive replaces it.
  Drives drives;
  std::map<std::string, std::string> env;
  Micros now = 0;
  // Where kelvor-admin, kelvor-calc and kelvor-mail are.
  std::filesystem::path binDir;
  // Reads a password from the terminal without echo, after the prompt.
  std::function<std::string(const std::string& prompt)> readSecret;
  // Set-group-ID for a user outside the group: no command reads or changes
  // anything before the master password is given (first line of standard
  // input when it is no terminal), and init is not run at all.
  bool masterPasswordFirst = false;
  // Whose master-password checks these are, and how a refusal is slowed.
  Guesser guesser;
};

// The --drive DIR (or --drive=DIR) options before a "--", before the command
// or after it, taken out of `args`; the last one counts. A --drive without
// its value is left in place.
std::optional<std::string> takeDriveOption(std::vector<std::string>& args);

// Runs one command line (without the program's name); answers the exit
// status: 0 done, 1 failed, 2 wrong use.
int runCommand(const std::vector<std::string>& args, CommandIo& io);

extern const char* const kUsage;

}  // namespace kelvor::admin
