// Pieces of the scenario language: quoted texts, key names, the default installation.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "machine/keys.h"
#include "session/password.h"

namespace kelvor {

// Splits a scenario line into words; a double-quoted word keeps its blanks
// and its escapes (\r \n \t \e \" \\ \xNN) are turned into bytes.
std::optional<std::vector<std::string>> splitScenarioLine(std::string_view line);
// Screen text: UTF-8 glyphs become their code page 437 codes; other bytes stay.
std::string toCp437(std::string_view utf8);
std::string screenToUtf8(std::string_view cp437);
std::optional<KeyCode> keyByName(std::string_view name);
// The items of KELVOR.CNF of the default installation, by field name, in file order.
std::vector<std::pair<std::string, std::string>> defaultConfigItems();
std::string configFileText(const std::vector<std::pair<std::string, std::string>>& items,
                           int step = kDefaultPasswordStep);

}  // namespace kelvor
