#include "session/config_writer.h"

#include "session/config_items.h"
#include "session/password.h"
#include "system/files.h"

namespace kelvor {

namespace {

std::vector<std::string> itemTexts(const Config& c, int step) {
  auto n = [](int16_t v) { return std::to_string(v); };
  return {n(c.securityMode),        n(c.dosShellLevel),       c.reservedText1,
          n(c.mainForeground),      n(c.mainBackground),      n(c.boxForeground),
          n(c.boxBackground),       n(c.titleForeground),     n(c.titleBackground),
          n(c.highlightForeground), n(c.highlightBackground), n(c.helpForeground),
          n(c.helpBackground),      scramblePassword(c.masterPassword, step),
          c.eventCommand,           c.eventFrequency,         c.purgeSwitch,
          c.logUnhp,                c.logPnh,                 c.logPnhu,
          c.mailEnabled,            c.organisationTitle,      c.reservedText2};
}

}  // namespace

std::optional<std::string> configItemText(std::string_view text) {
  if (text.size() > kMaxItemLength) return std::nullopt;
  for (char ch : text)
    if (ch == '\r' || ch == '\n' || ch == 0x1A) return std::nullopt;
  if (text.find('"') == std::string_view::npos) return "\"" + std::string(text) + "\"";
  // A bare item ends at a comma, and loses the blanks before it.
  bool bare = text.find(',') == std::string_view::npos && text[0] != '"' && text[0] != ' ' && text[0] != '\t';
  if (bare) return std::string(text);
  return std::nullopt;
}

std::string configProblem(const Config& c, int step) {
  // The master password is compared with a typed one, at most 8 characters.
  if (c.masterPassword.size() > 8) return "the master password is longer than 8 characters";
  for (size_t i = 0; i < c.masterPassword.size(); ++i)
    if (static_cast<unsigned char>(c.masterPassword[i]) + (i + 1) * static_cast<size_t>(step) > 255)
      return "the master password cannot be scrambled with step " + std::to_string(step);
  std::vector<std::string> items = itemTexts(c, step);
  for (size_t i = 0; i < items.size(); ++i)
    if (!configItemText(items[i])) {
      if (i == 13) return "the master password cannot be stored with step " + std::to_string(step);
      return "item " + std::to_string(i + 1) + " cannot be stored (a line end, or both a quote and a comma)";
    }
  return "";
}

std::vector<std::string> configLines(const Config& c, int step) {
  std::vector<std::string> lines;
  std::vector<std::string> items = itemTexts(c, step);
  for (size_t i = 0; i < items.size(); ++i) {
    bool number = (i <= 1) || (i >= 3 && i <= 12);
    lines.push_back(number ? items[i] : configItemText(items[i]).value_or("\"\""));
  }
  return lines;
}

void writeConfigFile(Machine& m, const Config& c) {
  replaceTextFile(m, "C:\\KELVOR\\KELVOR.CNF", configLines(c, passwordStep(m.env)));
}

}  // namespace kelvor
