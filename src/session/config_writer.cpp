#include "session/config_writer.h"

#include "session/config_items.h"
#include "session/config_table.h"
#include "session/password.h"
#include "system/files.h"

namespace kelvor {

namespace {

// Each item as the file holds it before quoting: the password scrambled.
std::vector<std::string> itemTexts(const Config& c, int step) {
  std::vector<std::string> texts;
  texts.reserve(std::size(kConfigItemTable));
  for (const ConfigItem& item : kConfigItemTable)
    texts.push_back(item.kind == ItemKind::Password ? scramblePassword(c.*item.text, step) : configItemValue(c, item));
  return texts;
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
      if (kConfigItemTable[i].kind == ItemKind::Password)
        return "the master password cannot be stored with step " + std::to_string(step);
      return "item " + std::to_string(i + 1) + " cannot be stored (a line end, or both a quote and a comma)";
    }
  return "";
}

std::vector<std::string> configLines(const Config& c, int step) {
  std::vector<std::string> lines;
  std::vector<std::string> items = itemTexts(c, step);
  for (size_t i = 0; i < items.size(); ++i)
    lines.push_back(isNumberItem(kConfigItemTable[i]) ? items[i] : configItemText(items[i]).value_or("\"\""));
  return lines;
}

void writeConfigFile(Machine& m, const Config& c) {
  replaceTextFile(m, "C:\\KELVOR\\KELVOR.CNF", configLines(c, passwordStep(m.env)));
}

}  // namespace kelvor
