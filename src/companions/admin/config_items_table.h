// The configuration items as kelvor-admin names and sets them, with the
// checks a value must pass before it goes into KELVOR.CNF.
#pragma once
#include <string>
#include <string_view>
#include "session/config_table.h"

namespace kelvor::admin {

// 1-23 for an item's name (letter case ignored) or number; 0 when it names none.
int configItemNumber(std::string_view nameOrNumber);
// The table's entry of an item by its number, 1-23.
const ConfigItem& configItem(int item);
// The item's value as it stands in Config (the master password in clear).
std::string configValue(const Config& c, int item);
// Sets an item from a text; the problem when the text is no value for it.
// Switches and the frequency are written in their one spelling ("Y", "Weekly"),
// the master password in capitals.
std::string setConfigValue(Config& c, int item, std::string_view value);
// The colour pair an item belongs to, as an attribute: the main foreground
// and background give the main colours, and so on; -1 for an item that is
// no colour.
int colourPairAttr(const Config& c, int item);

}  // namespace kelvor::admin
