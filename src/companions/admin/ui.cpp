/*
 * Draws the full-screen program's frame, boxes, lists and scrolling views straight into video page
 * 0 and waits for the keys that answer them. Callers count rows and columns from 1, and fillRow
 * and writeAt turn them into the page's indices from 0. The question and message boxes keep a copy
 * of the page in a Covered and put it back on return, so they can follow one another over the same
 * frame. An empty optional means the user gave up, which differs from an empty text.
 */
#include "companions/admin/ui.h"

#include <algorithm>

#include "console/field_editor.h"
#include "console/picker.h"
#include "console/screen.h"
#include "system/services.h"

namespace kelvor::admin {

namespace {

void fillRow(Ui& ui, int row, int attr) {
  for (int c = 0; c < kCols; ++c) ui.m.video.at(0, row - 1, c) = Cell{' ', static_cast<uint8_t>(attr)};
}

// Text that would run past the right edge is cut there rather than carried to the next row. The
// row is not checked, so it must lie on the screen.
void writeAt(Ui& ui, int row, int col, std::string_view text, int attr) {
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) <= kCols; ++i)
    ui.m.video.at(0, row - 1, col - 1 + static_cast<int>(i)) =
        Cell{static_cast<uint8_t>(text[i]), static_cast<uint8_t>(attr)};
}

// A box of the given inner width centred on the screen, rows top..top+h+1.
int boxLeft(int inner) { return std::max(1, (kCols - inner - 2) / 2 + 1); }

// What a box covers comes back when it closes, so that the questions asked
// in turn, or a refusal and the question again, never show pieces of the
// boxes before them.
struct Covered {
  // Must stay the first member, because `cells` copies its page when the object is made. For the
  // same reason a function makes its Covered before it draws. The cursor position is not part of
  // the copy.
  Video& v;
  Page cells = v.pages[0];
  ~Covered() { v.pages[0] = cells; }
};

}  // namespace

std::string printableChars() {
  std::string s;
  for (int ch = 32; ch < 127; ++ch) s += static_cast<char>(ch);
  return s;
}

void drawFrame(Ui& ui, std::string_view title, std::string_view keys) {
  const Config& c = ui.config;
  // The colours are set before the clearing, so that the cleared screen takes them.
  setColours(ui.m.video, c.mainForeground, c.mainBackground);
  clearScreen(ui.m.video);
  fillRow(ui, 1, c.titleAttr);
  std::string t = "Kelvor Administration";
  if (!title.empty()) t += " - " + std::string(title);
  writeAt(ui, 1, 3, t, c.titleAttr);
  fillRow(ui, 25, c.titleAttr);
  writeAt(ui, 25, 3, keys, c.titleAttr);
}

void showMessage(Ui& ui, std::string_view text) {
  Covered covered{ui.m.video};
  const Config& c = ui.config;
  // One blank column is kept on each side of the text, hence the 2. The least width, 17, leaves
  // room for "Press any key", and the cap of 76 cuts a message after 74 characters: a text of 10
  // gives 17, one of 41 gives 43, one of 90 gives 76.
  int inner = std::max<int>(static_cast<int>(text.size()) + 2, 17);
  inner = std::min(inner, 76);
  int left = boxLeft(inner);
  ui.m.beep();
  drawBox(ui.m, 10, left, 14, left + inner + 1, 4, c.boxAttr, c.plainAttr);
  writeAt(ui, 11, left + 2, text.substr(0, static_cast<size_t>(inner - 2)), c.boxAttr);
  writeAt(ui, 13, left + 2, "Press any key", c.boxAttr);
  followCursor(ui.m, 11, left + 2);
  waitKey(ui.m);
}

bool askYesNo(Ui& ui, std::string_view question, std::optional<bool> current) {
  Covered covered{ui.m.video};
  const Config& c = ui.config;
  std::string q = std::string(question) + " (Y/N)";
  if (current) q += std::string(", Enter keeps ") + (*current ? "Y" : "N");
  int inner = std::min<int>(static_cast<int>(q.size()) + 2, 76);
  int left = boxLeft(inner);
  drawBox(ui.m, 10, left, 12, left + inner + 1, 4, c.boxAttr, c.plainAttr);
  writeAt(ui, 11, left + 2, q, c.boxAttr);
  followCursor(ui.m, 11, left + 2);
  for (;;) {
    KeyCode k = waitKey(ui.m);
    if (k == 'y' || k == 'Y') return true;
    if (k == 'n' || k == 'N') return false;
    // With a current answer, Enter and Esc both keep it, so this test must come before the one
    // that takes Esc as No. Without one, Enter is no answer and only beeps.
    if (current && (k == key::Enter || k == key::Esc)) return *current;
    if (k == key::Esc) return false;
    ui.m.beep();
  }
}

std::optional<std::string> askSecret(Ui& ui, std::string_view prompt) {
  Covered covered{ui.m.video};
  const Config& c = ui.config;
  int inner = std::max<int>(static_cast<int>(prompt.size()) + 2, 20);
  int left = boxLeft(inner);
  drawBox(ui.m, 9, left, 13, left + inner + 1, 4, c.boxAttr, c.plainAttr);
  writeAt(ui, 10, left + 2, prompt, c.boxAttr);
  int fieldCol = left + 2;
  std::string typed;
  for (;;) {
    // The whole field is drawn again at each turn, so a star taken back is overwritten by a blank:
    // two typed characters give two stars and six blanks. The subtraction cannot go below zero, as
    // typing stops at 8.
    writeAt(ui, 12, fieldCol, std::string(typed.size(), '*') + std::string(8 - typed.size(), ' '), c.mainAttr);
    gotoRC(ui.m.video, 12, fieldCol + static_cast<int>(typed.size()));
    KeyCode k = waitKey(ui.m);
    // Enter with nothing typed returns an empty string, not nullopt; the caller has to tell the
    // two apart.
    if (k == key::Enter) return typed;
    if (k == key::Esc) return std::nullopt;
    if (k == key::Backspace) {
      if (typed.empty()) ui.m.beep();
      else typed.pop_back();
    } else if (k >= 32 && k < 127 && typed.size() < 8) {
      char ch = static_cast<char>(k);
      // Small letters are stored as capitals, so "abc" and "ABC" are the same password here.
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      typed += ch;
    } else {
      ui.m.beep();
    }
  }
}

std::optional<std::string> askNewSecret(Ui& ui, std::string_view prompt, std::string_view again) {
  std::optional<std::string> first = askSecret(ui, prompt);
  if (!first) return std::nullopt;
  std::optional<std::string> second = askSecret(ui, again);
  if (!second) return std::nullopt;
  // Both entries are already in capitals, so a difference in letter case alone does not count. Two
  // empty entries are equal too and come back as an empty string.
  if (*first != *second) {
    showMessage(ui, "The two passwords differ: nothing changed");
    return std::nullopt;
  }
  return first;
}

std::optional<std::string> askText(Ui& ui, std::string_view prompt, std::string_view initial, int width,
                                   std::string_view allowed) {
  Covered covered{ui.m.video};
  const Config& c = ui.config;
  // The box fits the longer of prompt and field, and the field is then held inside it: a prompt of
  // 40 with a width of 30 gives a box of 42 and leaves the field at 30, while a width of 100 ends
  // as a box of 76 and a field of 74.
  int inner = std::max<int>(std::max<int>(static_cast<int>(prompt.size()), width) + 2, 20);
  inner = std::min(inner, 76);
  width = std::min(width, inner - 2);
  int left = boxLeft(inner);
  drawBox(ui.m, 9, left, 13, left + inner + 1, 4, c.boxAttr, c.plainAttr);
  writeAt(ui, 10, left + 2, prompt, c.boxAttr);
  std::string field(initial.substr(0, static_cast<size_t>(width)));
  // The editor works on a field of exactly `width` characters, so a short initial text is filled
  // with blanks, and those left at the end are taken off again after Enter.
  field.resize(static_cast<size_t>(width), ' ');
  // As the shell's parameter field: the editor shows the title colours swapped.
  auto attr = static_cast<uint8_t>(c.titleAttr);
  // The key line says how this editor works while it is open.
  fillRow(ui, kRows, c.titleAttr);
  // This overwrites the caller's key line; `covered`, made before it, brings that line back when
  // the box closes.
  writeAt(ui, kRows, 3, "Enter: keep   Esc: cancel   Home/End   Ins: insert/overwrite   Ctrl-U: clear", c.titleAttr);
  std::optional<std::string> result;
  for (;;) {
    int exit = editField(ui.m, allowed, field, 12, left + 2, attr, 0, 2, EditStart::AfterTextInsert);
    // Of the editor's exits, 0 gives up and 1 keeps the text. Any other beeps and opens the editor
    // again.
    if (exit == 0) break;
    if (exit == 1) {
      std::string s = field;
      while (!s.empty() && s.back() == ' ') s.pop_back();
      result = s;
      break;
    }
    ui.m.beep();
  }
  return result;
}

// Makes no Covered, unlike the question boxes, so drawing again what lay under the list is left to
// the caller.
int chooseFromList(Ui& ui, const std::vector<std::string>& entries, int row, int col, int start) {
  const Config& c = ui.config;
  size_t width = 0;
  for (const std::string& e : entries) width = std::max(width, e.size());
  std::vector<std::string> padded;
  for (const std::string& e : entries) {
    std::string p = e;
    p.resize(width, ' ');
    padded.push_back(p);
  }
  int rows = static_cast<int>(entries.size());
  drawBox(ui.m, row, col, row + rows + 1, col + static_cast<int>(width) + 1, 4, c.boxAttr, c.plainAttr);
  auto high = static_cast<uint8_t>(c.highlightAttr);
  // Letters choose only where every entry starts with one of its own.
  bool letters = true;
  std::string seen;
  for (const std::string& e : entries) {
    // Setting bit 0x20 turns a capital into its small letter, so "Users" and "update" clash on u.
    // A clash, an empty entry or a first character that is no letter turns the letters off for the
    // whole list, and 0 is passed in place of their colour.
    char f = e.empty() ? ' ' : static_cast<char>(e[0] | 0x20);
    if (f < 'a' || f > 'z' || seen.find(f) != std::string::npos) letters = false;
    seen += f;
  }
  PickOptions options;
  options.start = start;
  return pickFromList(ui.m, padded, row, col, static_cast<uint8_t>(c.boxAttr), letters ? high : 0, high, options);
}

void viewLines(Ui& ui, std::string_view title, const std::vector<std::string>& lines) {
  const Config& c = ui.config;
  constexpr int kTop = 3, kHeight = 21;  // rows 3..23
  int top = 0;
  int count = static_cast<int>(lines.size());
  // The highest top line that still fills the screen, or 0 when everything fits. With 50 lines it
  // is 29: PgDn goes from 0 to 21 and then to 29, and PgUp from there to 8. Each key below keeps
  // `top` between 0 and this value.
  int last = std::max(0, count - kHeight);
  for (;;) {
    // The whole frame is drawn anew for each key, which also clears what longer lines left behind.
    drawFrame(ui, title, "Up/Down/PgUp/PgDn/Home/End: scroll   Esc: back");
    for (int i = 0; i < kHeight && top + i < count; ++i)
      writeAt(ui, kTop + i, 2, lines[static_cast<size_t>(top + i)].substr(0, kCols - 2), c.mainAttr);
    if (count == 0) writeAt(ui, kTop, 2, "(no records)", c.mainAttr);
    followCursor(ui.m, kTop, 2);
    KeyCode k = waitKey(ui.m);
    switch (k) {
      case key::Esc:
      case key::Enter: return;
      case key::Up: top = std::max(0, top - 1); break;
      case key::Down: top = std::min(last, top + 1); break;
      case key::PgUp: top = std::max(0, top - kHeight); break;
      case key::PgDn: top = std::min(last, top + kHeight); break;
      case key::Home: top = 0; break;
      case key::End: top = last; break;
      default: ui.m.beep();
    }
  }
}

}  // namespace kelvor::admin
