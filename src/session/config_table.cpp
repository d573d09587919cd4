#include "session/config_table.h"

namespace kelvor {

namespace {

constexpr ConfigItem number(const char* name, const char* label, ItemKind kind, int16_t Config::*field, int low,
                            int high) {
  return ConfigItem{name, label, kind, field, nullptr, low, high};
}

constexpr ConfigItem text(const char* name, const char* label, ItemKind kind, std::string Config::*field) {
  return ConfigItem{name, label, kind, nullptr, field};
}

}  // namespace

const std::array<ConfigItem, kConfigItems> kConfigItemTable = {{
    number("securityMode", "Security mode (0-3)", ItemKind::Number, &Config::securityMode, 0, 3),
    number("dosShellLevel", "DOS shell level (0-9)", ItemKind::Number, &Config::dosShellLevel, 0, 9),
    text("reservedText1", "Reserved text 1", ItemKind::Text, &Config::reservedText1),
    number("mainForeground", "Main foreground", ItemKind::Colour, &Config::mainForeground, 0, 31),
    number("mainBackground", "Main background", ItemKind::Colour, &Config::mainBackground, 0, 7),
    number("boxForeground", "Box foreground", ItemKind::Colour, &Config::boxForeground, 0, 31),
    number("boxBackground", "Box background", ItemKind::Colour, &Config::boxBackground, 0, 7),
    number("titleForeground", "Title foreground", ItemKind::Colour, &Config::titleForeground, 0, 31),
    number("titleBackground", "Title background", ItemKind::Colour, &Config::titleBackground, 0, 7),
    number("highlightForeground", "Highlight foreground", ItemKind::Colour, &Config::highlightForeground, 0, 31),
    number("highlightBackground", "Highlight background", ItemKind::Colour, &Config::highlightBackground, 0, 7),
    number("helpForeground", "Help foreground", ItemKind::Colour, &Config::helpForeground, 0, 31),
    number("helpBackground", "Help background", ItemKind::Colour, &Config::helpBackground, 0, 7),
    text("masterPassword", "Master password", ItemKind::Password, &Config::masterPassword),
    text("eventCommand", "Event command", ItemKind::Text, &Config::eventCommand),
    text("eventFrequency", "Event frequency", ItemKind::Frequency, &Config::eventFrequency),
    text("purgeSwitch", "Monthly purge (Y/N)", ItemKind::Switch, &Config::purgeSwitch),
    text("logUnhp", "Log UNHP.LOG (Y/N)", ItemKind::Switch, &Config::logUnhp),
    text("logPnh", "Log PNH.LOG (Y/N)", ItemKind::Switch, &Config::logPnh),
    text("logPnhu", "Log PNHU.LOG (Y/N)", ItemKind::Switch, &Config::logPnhu),
    text("mailEnabled", "Mail (Y/N)", ItemKind::Switch, &Config::mailEnabled),
    text("organisationTitle", "Organisation title", ItemKind::Text, &Config::organisationTitle),
    text("reservedText2", "Reserved text 2", ItemKind::Text, &Config::reservedText2),
}};

bool isNumberItem(const ConfigItem& item) { return item.number != nullptr; }

std::string configItemValue(const Config& c, const ConfigItem& item) {
  return isNumberItem(item) ? std::to_string(c.*item.number) : c.*item.text;
}

}  // namespace kelvor
