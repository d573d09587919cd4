// Our own small command interpreter. It finds programs by their DOS names and
// splits command lines into arguments itself: no host shell ever sees a line,
// since the lines come from users (the parameter field) and catalogues.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "machine/machine.h"

namespace kelvor {

// What a child process is started with.
struct ChildCommand {
  std::string file;  // the host file handed to exec
  // The program as it was found, opened O_PATH: exec'd from this descriptor
  // (never `file` again by name) when there is one.
  std::shared_ptr<const Descriptor> program{};
  std::vector<std::string> args;  // argv, argv[0] first
  int error = 0;                  // DOS error when there is nothing to start
  bool nothing = false;           // nothing to run: an empty line, or one the interpreter answers itself
  std::string answer{};           // what the interpreter shows instead of running anything
};

// Words of a command line: blanks (space, tab) separate them, double quotes
// group blanks into a word and are themselves left out; an open quote runs
// to the end of the line.
std::vector<std::string> splitCommandLine(std::string_view line);

// The host file of a DOS program name. Tried in each directory, in order: the
// name as given, then with .COM, .EXE and .BAT when it has no extension, then
// without its extension when that is one of the three (a Linux program has
// none). Only regular files count. A bare name (no drive, no backslash) is
// looked for in the current directory and then, when `search` is set, in the
// directories of the DOS search path. Empty, with the DOS error, when none.
struct ProgramFile {
  std::filesystem::path host;
  int error = 0;
  std::shared_ptr<const Descriptor> program{};  // what `host` was found as, opened O_PATH
};
ProgramFile findProgram(const Machine& m, std::string_view dosName, bool search);

// The DOS search path: PATH of the environment when it is a DOS one (no "/";
// entries separated by ";"). A host PATH ("/usr/bin:/bin") gives none.
std::vector<std::string> dosSearchPath(const Machine& m);

// The command that a one-line command stands for: its first word found with
// the search path, the other words its arguments. A first word naming the
// command interpreter itself runs the rest of the line as its tail. A first
// word that names no program gets the interpreter's own answer, "Bad
// command or file name", and runs nothing.
ChildCommand commandForLine(const Machine& m, std::string_view line);
// The command for a program run by its DOS name with a command-tail text.
// The command interpreter takes "/C LINE" as a one-line command; any other
// tail starts it interactive: the drive's own executable file of that name,
// else /bin/sh. The interpreter is a name whose file part is COMMAND.COM, and
// any name that leads to the same file as one (another extension, a link,
// the search path): the words of a line never reach the file an
// administrator has linked COMMAND.COM to.
ChildCommand commandForProgram(const Machine& m, std::string_view programName, std::string_view tailText);

// The host directory of the current DOS drive and directory.
std::filesystem::path currentHostDir(const Machine& m);

}  // namespace kelvor
