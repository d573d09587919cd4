// What every program of the installation does first on the real terminal.
#pragma once
#include <map>
#include <optional>
#include <string>

#include "machine/drive_choice.h"
#include "machine/machine.h"
#include "system/syslog_sink.h"

namespace kelvor {

// The process environment as a map (the machine hands it to child programs).
std::map<std::string, std::string> processEnvironment();

// The text Kelvor hands a companion program after its control bytes, read
// from the descriptor named by KELVOR_TAIL_FD. The descriptor is closed and
// the variable removed, so nothing the program starts inherits either.
// Without the variable the tail is empty.
std::string takeCompanionTail();

// The drives `program` starts with (startDrives, for a user outside the group
// when it runs set-group-ID), refused also on a drive whose group files are
// not safe (groupModeProblem). A refusal is said on stderr, "PROGRAM: why",
// before anything on a drive is opened but the directories that check looks at.
DriveStart programDrives(const char* program, const std::optional<std::string>& driveOption = std::nullopt);

// Answers `arg` when it asks for --help (`help` on stdout) or --version
// ("PROGRAM VERSION"): the exit status then; nothing for any other argument
// or none (a null `arg`). These need no terminal, no drive and no Kelvor.
std::optional<int> helpOrVersion(const char* program, const char* version, const char* help, const char* arg);

// programDrives for a program of the whole screen, refused also when standard
// input is no terminal ("PROGRAM: needs a terminal" on stderr).
DriveStart terminalDrives(const char* program);

// A companion's machine: the drives it starts with, the process environment
// and the setting of the cursor as Kelvor has it (the `screen` file of the
// settings directory, KELVOR_CURSOR first, which Kelvor hands on). What is
// wrong with the setting Kelvor says; a companion says nothing.
void startCompanion(Machine& m, const DriveStart& start);

// Where the program's syslog lines go: the `syslog` file of the settings
// directory, the environment first (KELVOR_SYSLOG...) — but not for a user
// outside the group running it set-group-ID, who must not turn off or send
// elsewhere the lines of their own refusals.
SyslogSettings programSyslog(const std::filesystem::path& settingsDir);

}  // namespace kelvor
