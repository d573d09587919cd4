// The shape of each scenario command: where in the run it may come and what
// its words must be, which parseScenario checks before anything runs. The
// shapes are rows of the one command table in scenario.cpp, each beside the
// name of its command and the function that runs it: adding a command is one row.
#pragma once
#include <string_view>
#include <vector>

namespace kelvor {

// What one word after the command must be.
enum class ScenarioArg {
  Text,          // anything
  Path,          // a DOS path of a file or directory (not a drive's root)
  Picture,       // the file of a picture, below the pictures' directory
  Row,           // 1 to 25
  Column,        // 1 to 80
  CursorColumn,  // 1 to 81: a wrap is pending
  Attribute,     // 0 to 255
  Count,         // 0 or more
  Integer,       // any int
  Companion,     // admin, calc or mail
  KeyName,       // a key's name
  ConfigItem,    // NAME=VALUE of a configuration item or a line of DATES.LOG
  // These have no message of their own: a fault is shown as the command's usage.
  Letter,    // a drive's letter
  Char,      // one character
  EntryKey,  // a catalogue key, 1 to 9999
  Setting,   // NAME=VALUE with a name
  Date,      // MM-DD-YYYY, checked with the time after it
  Time,      // HH:MM:SS[.hh] of a real date of 1980 to 2099
  Seconds,   // a wait of 0 to 400 days
};

enum class ScenarioWhen {
  BeforeStart,  // sets up how the program starts
  Start,
  AnyTime,  // before start, while the program runs and after its end
  Input,    // while the program runs; then it runs until it waits again
  Check,    // once started
};

struct ScenarioShape {
  ScenarioWhen when;
  std::vector<ScenarioArg> args;
  bool repeats;  // the last argument comes once or more
  // What a malformed line is told: for the wrong number of words ("wrong
  // number of words" when empty) and for words that have no message of their own.
  std::string_view usage;
};

// The shape of the command of that name; nothing for an unknown command.
const ScenarioShape* scenarioShape(std::string_view name);

}  // namespace kelvor
