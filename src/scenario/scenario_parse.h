// Reading a scenario file: every line is split and checked before anything
// runs, so a malformed line is reported with its number whether or not the
// run would reach it. Nothing here touches a drive or starts the program.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>
#include "machine/timebase.h"

namespace kelvor {

struct ScenarioLine {
  int number = 0;  // in the file, from 1
  std::vector<std::string> words;
};

struct ScenarioError {
  int line = 0;
  std::string what;
};

// The lines that hold a command (blank lines and comments dropped), or the first malformed one.
std::variant<std::vector<ScenarioLine>, ScenarioError> parseScenario(std::string_view text);
// Why the words are no well-formed command; nothing when they are one. Only
// the form is checked, against the command's shape (scenario_shape.h):
// whether a command may come at its place in the run is the runner's business.
std::optional<std::string> scenarioLineError(const std::vector<std::string>& words);

// A whole word of decimal digits (or 0xNN), with an optional sign, within int.
std::optional<int> scenarioNumber(std::string_view word);
// MM-DD-YYYY and HH:MM:SS[.hh]: a real date of 1980 to 2099 (the years DOS dates cover).
std::optional<Micros> scenarioClock(std::string_view date, std::string_view time);
// A wait of 0 to 400 days in seconds, decimals allowed.
std::optional<Micros> scenarioWait(std::string_view seconds);

// A DOS path of a scenario line: the drive (C when none is named) and its
// components. Never `..`: a scenario's files stay on their drive.
struct ScenarioPath {
  char drive = 'C';
  std::vector<std::string> parts;
};
std::optional<ScenarioPath> scenarioPath(std::string_view dosPath);

// The file of a `picture` line: a relative path with `/` between its names,
// none of them `..`, so a picture stays in the directory the pictures go to.
std::optional<std::string> scenarioPictureError(std::string_view path);

}  // namespace kelvor
