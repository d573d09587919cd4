// The launch of a chosen program: checks, parameters, the loading screen,
// the crash marker, the run, the returning screen and the usage records.
#pragma once
#include <optional>
#include <string>
#include "menu/cascading_menu.h"
#include "session/kelvor.h"

namespace kelvor {

enum class RunMode { Interpreter, CommandInterpreter, Plain, WithParameters };

// How an entry is started, from its parameters.
struct RunForm {
  RunMode mode = RunMode::Plain;
  std::string programName;   // for the executor, a DOS path (empty for the interpreter form)
  std::string commandTail;   // length byte, text, carriage return
  std::string shellCommand;  // the interpreter form's command line
  bool operator==(const RunForm&) const = default;
};

// "C:\WP\" gives "C:\WP".
std::string directoryNameOf(std::string_view directory);
// "WP.EXE" gives "WP"; a name without a point is taken whole.
std::string baseNameOf(std::string_view programFile);
RunForm buildRunForm(const CatalogueEntry& e);

// The disk drive drawn on the loading and returning screens.
void drawDiskDrive(Machine& m);

// Launches row selectedItem of the item table, the on-screen clock already
// stopped. Nothing comes back when the launch was refused or abandoned before
// the program started (the menu carries on); otherwise the flow to go on with.
std::optional<Flow> launchProgram(Kelvor& k, MenuState& s);
// Deletes the marker of this Kelvor's running launch, once its session is
// logged otherwise (a session cut by a signal).
void dropLaunchMarker(Kelvor& k);

}  // namespace kelvor
