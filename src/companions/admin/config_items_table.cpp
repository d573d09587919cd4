/*
 * Finds a configuration item by name or number, reads its value as text and sets it from text.
 * Items are numbered from 1 in the order of kConfigItemTable, and an entry carries its kind, its
 * bounds and a pointer to the Config member behind it, so one switch over the kind serves the
 * whole table. Setting answers an empty string on success and otherwise a sentence for the user;
 * Config is changed only once the value has passed its checks.
 */
#include "companions/admin/config_items_table.h"

#include "console/screen.h"
#include "system/files.h"

namespace kelvor::admin {

namespace {

bool sameLetters(std::string_view a, std::string_view b) { return upperCase(a) == upperCase(b); }

// The label without the range or choices it shows in brackets.
std::string plainLabel(const ConfigItem& info) {
  std::string label = info.label;
  size_t bracket = label.find(" (");
  return bracket == std::string::npos ? label : label.substr(0, bracket);
}

}  // namespace

int configItemNumber(std::string_view s) {
  // One or two digits are taken as a number and never looked up as a name: "07" gives 7, "0" gives
  // 0.
  if (!s.empty() && s.size() <= 2 && s.find_first_not_of("0123456789") == std::string_view::npos) {
    int n = std::stoi(std::string(s));
    return n >= 1 && n <= kConfigItems ? n : 0;
  }
  for (size_t i = 0; i < kConfigItemTable.size(); ++i)
    if (sameLetters(s, kConfigItemTable[i].name)) return static_cast<int>(i + 1);
  return 0;
}

// The item must be in range: 0 wraps round to a huge index, and at() throws.
const ConfigItem& configItem(int item) { return kConfigItemTable.at(static_cast<size_t>(item - 1)); }

std::string configValue(const Config& c, int item) {
  if (item < 1 || item > kConfigItems) return "";
  return configItemValue(c, configItem(item));
}

std::string setConfigValue(Config& c, int item, std::string_view value) {
  if (item < 1 || item > kConfigItems) return "no such item";
  const ConfigItem& info = configItem(item);
  switch (info.kind) {
    case ItemKind::Number:
    case ItemKind::Colour: {
      std::string_view v = value;
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
      // Three digits at most keep stoi far from overflow. Anything else becomes -1, which the
      // range check refuses as long as the item's low bound is not negative.
      bool digits = !v.empty() && v.size() <= 3 && v.find_first_not_of("0123456789") == std::string_view::npos;
      int n = digits ? std::stoi(std::string(v)) : -1;
      if (n < info.low || n > info.high)
        return plainLabel(info) + " must be a number from " + std::to_string(info.low) + " to " +
               std::to_string(info.high);
      c.*info.number = static_cast<int16_t>(n);
      return "";
    }
    case ItemKind::Switch:
      if (!sameLetters(value, "Y") && !sameLetters(value, "N")) return plainLabel(info) + " must be Y or N";
      c.*info.text = upperCase(value);
      return "";
    case ItemKind::Frequency:
      for (const char* word : {"Daily", "Weekly", "Monthly"})
        if (sameLetters(value, word)) {
          // Stores the word from the list, not the text typed, so "weekly" goes in as "Weekly".
          c.*info.text = word;
          return "";
        }
      return plainLabel(info) + " must be Daily, Weekly or Monthly";
    case ItemKind::Password:
      if (value.size() > 8) return "the master password has at most 8 characters";
      for (char ch : value)
        if (ch < 32 || ch > 126) return "the master password holds a character that cannot be typed";
      // An empty value passes and clears the master password.
      if (!value.empty() && (value.front() == ' ' || value.back() == ' '))
        return "the master password cannot begin or end with a blank";
      c.*info.text = upperCase(value);
      return "";
    case ItemKind::Text:
      // The cast lets bytes above 127 through; as a signed char they would be negative and count
      // as control characters.
      for (char ch : value)
        if (static_cast<unsigned char>(ch) < 32) return plainLabel(info) + " holds a control character";
      if (value.size() > 255) return plainLabel(info) + " is longer than 255 characters";
      c.*info.text = std::string(value);
      return "";
  }
  return "";
}

int colourPairAttr(const Config& c, int item) {
  if (item < 1 || item > kConfigItems || configItem(item).kind != ItemKind::Colour) return -1;
  // Pairs count from the first colour, the foreground first.
  int first = item;
  while (first > 1 && configItem(first - 1).kind == ItemKind::Colour) --first;
  // Relies on the colours standing in the table as one unbroken run of foreground and background
  // pairs. With the run starting at 5, item 8 is 3 places in, an odd distance, so its foreground
  // is 7 and the pair is 7 and 8.
  int foreground = item - (item - first) % 2;
  return textAttribute(c.*configItem(foreground).number, c.*configItem(foreground + 1).number);
}

}  // namespace kelvor::admin
