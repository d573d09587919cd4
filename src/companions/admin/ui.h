// The screen pieces of the full-screen program, made of Kelvor's own console
// widgets in the installation's colours, so that it looks like the shell.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "session/kelvor.h"

namespace kelvor::admin {

struct Ui {
  Machine& m;
  Config& config;  // the colours in force
};

// The whole screen in the main colours: a title bar (row 1) and a key line (row 25).
void drawFrame(Ui& ui, std::string_view title, std::string_view keys);
// A message in a box until a key is pressed.
void showMessage(Ui& ui, std::string_view text);
// Y or N in a box; Esc counts as N. With a current answer, the box shows it
// and Enter (or Esc) keeps it.
bool askYesNo(Ui& ui, std::string_view question, std::optional<bool> current = std::nullopt);
// A password typed into a box, shown as stars: at most 8 characters,
// Backspace takes one back, Enter ends, Esc gives nothing.
std::optional<std::string> askSecret(Ui& ui, std::string_view prompt);
// A new password, asked for twice (`prompt`, then `again`): nothing when
// either is escaped, or when they differ (which is said).
std::optional<std::string> askNewSecret(Ui& ui, std::string_view prompt, std::string_view again);
// A line edited in a box with the field editor: Enter gives the text
// without its trailing blanks, Esc nothing.
std::optional<std::string> askText(Ui& ui, std::string_view prompt, std::string_view initial, int width,
                                   std::string_view allowed);
// A framed list at (row, col) (1-based, the box's top left): 0 for Esc,
// else the chosen entry from 1, the bar starting on `start`. Entries are
// padded to one width.
int chooseFromList(Ui& ui, const std::vector<std::string>& entries, int row, int col, int start = 1);
// Lines shown a screen at a time: arrows, PgUp, PgDn, Home, End; Esc leaves.
void viewLines(Ui& ui, std::string_view title, const std::vector<std::string>& lines);

// Every character the field editor may take in a text: the printable ones.
std::string printableChars();

}  // namespace kelvor::admin
