// The 23 configuration items by name and kind, with the checks a value
// must pass before it goes into KELVOR.CNF.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include "session/kelvor.h"

namespace kelvor::admin {

enum class ItemKind { Number, Colour, Text, Frequency, Switch, Password };

struct ConfigItemInfo {
  const char* name;
  const char* label;  // for the screen
  ItemKind kind;
  int low = 0, high = 0;  // numbers and colours
};

extern const std::array<ConfigItemInfo, 23> kConfigItemInfo;

// 1-23 for an item's name (letter case ignored) or number; 0 when it names none.
int configItemNumber(std::string_view nameOrNumber);
// The item's value as it stands in Config (the master password in clear).
std::string configValue(const Config& c, int item);
// Sets an item from a text; the problem when the text is no value for it.
// Switches and the frequency are written in their one spelling ("Y", "Weekly"),
// the master password in capitals.
std::string setConfigValue(Config& c, int item, std::string_view value);
// The colour pair an item belongs to, as an attribute: items 4 and 5 give
// the main colours, and so on; -1 for an item that is no colour.
int colourPairAttr(const Config& c, int item);

}  // namespace kelvor::admin
