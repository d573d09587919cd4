#include "companions/admin/config_items_table.h"
#include "companions/admin/full_screen.h"
#include "companions/admin/store.h"
#include "console/picker.h"
#include "system/files.h"

namespace kelvor::admin {

namespace {

std::string itemLine(const Config& c, int item) {
  const ConfigItem& info = configItem(item);
  std::string label = std::string(item < 10 ? " " : "") + std::to_string(item) + " " + info.label;
  label.resize(26, ' ');
  std::string value =
      info.kind == ItemKind::Password ? (c.masterPassword.empty() ? "(none)" : "********") : configValue(c, item);
  return label + value.substr(0, 30);
}

// The sample beside each colour item: a text in its pair's colours.
void drawSamples(Ui& ui) {
  for (int item = 1; item <= kConfigItems; ++item) {
    int attr = colourPairAttr(ui.config, item);
    if (attr < 0) continue;
    std::string sample = " Sample text ";
    for (size_t i = 0; i < sample.size(); ++i)
      ui.m.video.at(0, item, static_cast<int>(62 + i)) =
          Cell{static_cast<uint8_t>(sample[i]), static_cast<uint8_t>(attr)};
  }
}

// Saves the changed configuration and reads it back: the colours of the
// screen are those of the file from now on.
void save(Ui& ui, Config& changed) {
  InstallationLock lock(ui.m);
  saveConfig(ui.m, changed);
  ui.config = loadConfig(ui.m);
}

// The item's new value; `typed` is what was refused last time, offered again.
std::optional<std::string> newValue(Ui& ui, int item, const std::optional<std::string>& typed) {
  const ConfigItem& info = configItem(item);
  Config& c = ui.config;
  switch (info.kind) {
    case ItemKind::Switch: return std::string(configValue(c, item) == "Y" ? "N" : "Y");
    case ItemKind::Frequency: {
      static const std::vector<std::string> words = {"Daily", "Weekly", "Monthly"};
      int k = chooseFromList(ui, words, 10, 34);
      if (k == 0) return std::nullopt;
      return words[static_cast<size_t>(k - 1)];
    }
    case ItemKind::Password: {
      std::optional<std::string> first =
          askNewSecret(ui, "New master password (Enter alone: none)", "The new master password once more");
      if (!first) return std::nullopt;
      for (const UserRecord& u : loadUsers(ui.m))
        if (!first->empty() && upperCase(u.password) == upperCase(*first)) {
          showMessage(ui, "A user has this password: choose another");
          return std::nullopt;
        }
      return first;
    }
    case ItemKind::Number:
    case ItemKind::Colour: {
      std::string prompt = info.label;
      if (prompt.find('(') == std::string::npos)  // some labels carry their range already
        prompt += " (" + std::to_string(info.low) + "-" + std::to_string(info.high) + ")";
      return askText(ui, prompt, typed.value_or(configValue(c, item)), 3, "0123456789");
    }
    case ItemKind::Text: {
      std::string v = typed.value_or(configValue(c, item));
      return askText(ui, info.label, v, std::max<int>(60, static_cast<int>(v.size())), printableChars());
    }
  }
  return std::nullopt;
}

}  // namespace

void editConfiguration(Ui& ui) {
  int place = 1;  // the item last changed keeps the bar
  for (;;) {
    drawFrame(ui, "Configuration", "Enter: change the item (saved at once)   Esc: back");
    std::vector<std::string> lines;
    for (int item = 1; item <= kConfigItems; ++item) lines.push_back(itemLine(ui.config, item));
    drawSamples(ui);
    size_t width = 0;
    for (const std::string& l : lines) width = std::max(width, l.size());
    for (std::string& l : lines) l.resize(width, ' ');
    PickOptions options;
    options.start = place;
    int item = pickFromList(ui.m, lines, 1, 2, static_cast<uint8_t>(ui.config.mainAttr), 0,
                            static_cast<uint8_t>(ui.config.highlightAttr), options);
    if (item == 0) return;
    place = item;
    std::optional<std::string> typed;
    while (std::optional<std::string> value = newValue(ui, item, typed)) {
      Config changed = ui.config;
      std::string problem = setConfigValue(changed, item, *value);
      if (problem.empty()) {
        try {
          save(ui, changed);
        } catch (const AdminError& e) {
          showMessage(ui, e.message);
        }
        break;
      }
      showMessage(ui, problem);
      typed = value;
    }
  }
}

}  // namespace kelvor::admin
