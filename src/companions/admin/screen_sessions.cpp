#include "companions/admin/full_screen.h"
#include "companions/admin/sessions.h"

namespace kelvor::admin {

namespace {

constexpr size_t kShown = 18;  // the rows of the list's box, rows 3 to 22
constexpr size_t kEntryWidth = 70;

void watch(Ui& ui, const LiveSlot& s) {
  Video before = ui.m.video;
  bool alive = watchSession(ui.m, s);
  ui.m.video.cursorStart = before.cursorStart;
  ui.m.video.cursorEnd = before.cursorEnd;
  if (!alive) showMessage(ui, "That Kelvor has ended");
}

void logOff(Ui& ui, const LiveSlot& s) {
  if (std::string why = noSessionReason(s.record.state); !why.empty()) {
    showMessage(ui, "Not logged off: " + why);
    return;
  }
  std::optional<std::string> message =
      askText(ui, "Message to show (blank for none)", "", static_cast<int>(kLogoffMessageWidth), printableChars());
  if (!message) return;
  if (!askYesNo(ui, "Log off " + s.record.state.user + "?")) return;
  std::string why = sendLogoff(ui.m, s, *message);
  if (!why.empty()) {
    showMessage(ui, "Not logged off: " + why);
  } else if (!waitLoggedOff(ui.m, s, 15)) {
    showMessage(ui, "The request is there, but that Kelvor has not taken it yet");
  } else {
    showMessage(ui, s.record.state.user + " is logged off");
  }
}

}  // namespace

void viewSessions(Ui& ui) {
  int start = 1;
  for (;;) {
    std::vector<LiveSlot> all = liveSessions(ui.m);
    Micros now = ui.m.backend.timeOfDay();
    std::string title = "Sessions: " + std::to_string(all.size()) + " Kelvor" + (all.size() == 1 ? "" : "s");
    if (all.size() > kShown) title += ", the first " + std::to_string(kShown) + " shown";
    drawFrame(ui, title, "Enter: watch or log off   Esc: back");
    if (all.empty()) {
      showMessage(ui, "No Kelvor runs on this drive");
      return;
    }
    if (all.size() > kShown) all.resize(kShown);
    std::vector<std::string> entries;
    entries.reserve(all.size());
    for (const LiveSlot& s : all) entries.push_back(sessionEntry(s, now, kEntryWidth));
    int choice = chooseFromList(ui, entries, 3, 4, std::min(start, static_cast<int>(entries.size())));
    if (choice == 0) return;
    start = choice;
    const LiveSlot& s = all[static_cast<size_t>(choice - 1)];
    drawFrame(ui, title, "Enter: choose   Esc: back");
    switch (chooseFromList(ui, {"Watch (q leaves)", "Log off", "Back"}, 9, 30)) {
      case 1: watch(ui, s); break;
      case 2: logOff(ui, s); break;
      default: break;
    }
  }
}

}  // namespace kelvor::admin
