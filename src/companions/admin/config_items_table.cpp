#include "companions/admin/config_items_table.h"

#include "console/screen.h"
#include "system/files.h"

namespace kelvor::admin {

namespace {

int16_t Config::*numberField(int item) {
  static int16_t Config::*const fields[] = {
      &Config::securityMode,        &Config::dosShellLevel,  nullptr,
      &Config::mainForeground,      &Config::mainBackground, &Config::boxForeground,
      &Config::boxBackground,       &Config::titleForeground, &Config::titleBackground,
      &Config::highlightForeground, &Config::highlightBackground, &Config::helpForeground,
      &Config::helpBackground};
  return item >= 1 && item <= 13 ? fields[item - 1] : nullptr;
}

std::string Config::*textField(int item) {
  switch (item) {
    case 3: return &Config::reservedText1;
    case 14: return &Config::masterPassword;
    case 15: return &Config::eventCommand;
    case 16: return &Config::eventFrequency;
    case 17: return &Config::purgeSwitch;
    case 18: return &Config::logUnhp;
    case 19: return &Config::logPnh;
    case 20: return &Config::logPnhu;
    case 21: return &Config::mailEnabled;
    case 22: return &Config::organisationTitle;
    case 23: return &Config::reservedText2;
    default: return nullptr;
  }
}

bool sameLetters(std::string_view a, std::string_view b) { return upperCase(a) == upperCase(b); }

// The label without the range or choices it shows in brackets.
std::string plainLabel(const ConfigItemInfo& info) {
  std::string label = info.label;
  size_t bracket = label.find(" (");
  return bracket == std::string::npos ? label : label.substr(0, bracket);
}

}  // namespace

const std::array<ConfigItemInfo, 23> kConfigItemInfo = {{
    {"securityMode", "Security mode (0-3)", ItemKind::Number, 0, 3},
    {"dosShellLevel", "DOS shell level (0-9)", ItemKind::Number, 0, 9},
    {"reservedText1", "Reserved text 1", ItemKind::Text},
    {"mainForeground", "Main foreground", ItemKind::Colour, 0, 31},
    {"mainBackground", "Main background", ItemKind::Colour, 0, 7},
    {"boxForeground", "Box foreground", ItemKind::Colour, 0, 31},
    {"boxBackground", "Box background", ItemKind::Colour, 0, 7},
    {"titleForeground", "Title foreground", ItemKind::Colour, 0, 31},
    {"titleBackground", "Title background", ItemKind::Colour, 0, 7},
    {"highlightForeground", "Highlight foreground", ItemKind::Colour, 0, 31},
    {"highlightBackground", "Highlight background", ItemKind::Colour, 0, 7},
    {"helpForeground", "Help foreground", ItemKind::Colour, 0, 31},
    {"helpBackground", "Help background", ItemKind::Colour, 0, 7},
    {"masterPassword", "Master password", ItemKind::Password},
    {"eventCommand", "Event command", ItemKind::Text},
    {"eventFrequency", "Event frequency", ItemKind::Frequency},
    {"purgeSwitch", "Monthly purge (Y/N)", ItemKind::Switch},
    {"logUnhp", "Log UNHP.LOG (Y/N)", ItemKind::Switch},
    {"logPnh", "Log PNH.LOG (Y/N)", ItemKind::Switch},
    {"logPnhu", "Log PNHU.LOG (Y/N)", ItemKind::Switch},
    {"mailEnabled", "Mail (Y/N)", ItemKind::Switch},
    {"organisationTitle", "Organisation title", ItemKind::Text},
    {"reservedText2", "Reserved text 2", ItemKind::Text},
}};

int configItemNumber(std::string_view s) {
  if (!s.empty() && s.size() <= 2 && s.find_first_not_of("0123456789") == std::string_view::npos) {
    int n = std::stoi(std::string(s));
    return n >= 1 && n <= 23 ? n : 0;
  }
  for (size_t i = 0; i < kConfigItemInfo.size(); ++i)
    if (sameLetters(s, kConfigItemInfo[i].name)) return static_cast<int>(i + 1);
  return 0;
}

std::string configValue(const Config& c, int item) {
  if (int16_t Config::*n = numberField(item)) return std::to_string(c.*n);
  if (std::string Config::*t = textField(item)) return c.*t;
  return "";
}

std::string setConfigValue(Config& c, int item, std::string_view value) {
  if (item < 1 || item > 23) return "no such item";
  const ConfigItemInfo& info = kConfigItemInfo[item - 1];
  switch (info.kind) {
    case ItemKind::Number:
    case ItemKind::Colour: {
      std::string_view v = value;
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
      bool digits = !v.empty() && v.size() <= 3 && v.find_first_not_of("0123456789") == std::string_view::npos;
      int n = digits ? std::stoi(std::string(v)) : -1;
      if (n < info.low || n > info.high)
        return plainLabel(info) + " must be a number from " + std::to_string(info.low) + " to " +
               std::to_string(info.high);
      c.*numberField(item) = static_cast<int16_t>(n);
      return "";
    }
    case ItemKind::Switch:
      if (!sameLetters(value, "Y") && !sameLetters(value, "N")) return plainLabel(info) + " must be Y or N";
      c.*textField(item) = upperCase(value);
      return "";
    case ItemKind::Frequency:
      for (const char* word : {"Daily", "Weekly", "Monthly"})
        if (sameLetters(value, word)) {
          c.eventFrequency = word;
          return "";
        }
      return plainLabel(info) + " must be Daily, Weekly or Monthly";
    case ItemKind::Password:
      if (value.size() > 8) return "the master password has at most 8 characters";
      for (char ch : value)
        if (ch < 32 || ch > 126) return "the master password holds a character that cannot be typed";
      if (!value.empty() && (value.front() == ' ' || value.back() == ' '))
        return "the master password cannot begin or end with a blank";
      c.masterPassword = upperCase(value);
      return "";
    case ItemKind::Text:
      for (char ch : value)
        if (static_cast<unsigned char>(ch) < 32) return plainLabel(info) + " holds a control character";
      if (value.size() > 255) return plainLabel(info) + " is longer than 255 characters";
      c.*textField(item) = std::string(value);
      return "";
  }
  return "";
}

int colourPairAttr(const Config& c, int item) {
  if (item < 4 || item > 13) return -1;
  int first = item - (item - 4) % 2;
  return textAttribute(c.*numberField(first), c.*numberField(first + 1));
}

}  // namespace kelvor::admin
