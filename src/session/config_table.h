// The 23 items of KELVOR.CNF in their order: what each holds and where it
// goes in Config. The reader, the writer and kelvor-admin all go by it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include "session/kelvor.h"

namespace kelvor {

constexpr int kConfigItems = 23;

// Colours come in pairs, the foreground first; the password is stored scrambled.
enum class ItemKind { Number, Colour, Text, Frequency, Switch, Password };

struct ConfigItem {
  const char* name;
  const char* label;  // for kelvor-admin's screen
  ItemKind kind;
  int16_t Config::*number;    // numbers and colours
  std::string Config::*text;  // every other kind
  int low = 0, high = 0;      // numbers and colours
};

extern const std::array<ConfigItem, kConfigItems> kConfigItemTable;

// Stored as bare digits; every other item is a text.
bool isNumberItem(const ConfigItem& item);
// The item's value as it stands in Config (the master password in clear).
std::string configItemValue(const Config& c, const ConfigItem& item);

}  // namespace kelvor
