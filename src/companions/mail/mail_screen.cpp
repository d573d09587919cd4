/*
 * Shows the mailbox, single messages and the form for a new one, and runs the keys for each.
 * browse is the outer loop: each turn it reads the mailbox again, draws the whole page and acts on
 * one key, calling readOne or writeMessage when asked. These return to it, leaving what the user
 * should be told in the shared note, which the next drawing puts on the status row. A ProgramExit
 * passes up through all of them to runMailScreen, which shows its text before letting it go on.
 */
#include "companions/mail/mail_screen.h"

#include <algorithm>

#include "console/field_editor.h"
#include "console/screen.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor::mail {

namespace {

constexpr int kListTop = 4, kListRows = 17;  // rows 4 to 20
constexpr int kStatusRow = 23, kKeyRow = 25;

struct Entry {
  MailRecord record;
  std::string subject;
};

// Rows and columns count from 1, the cells of page 0 from 0. Text that runs past the right edge is
// cut and does not wrap.
void put(Machine& m, int row, int col, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) <= kCols; ++i)
    m.video.at(0, row - 1, col - 1 + static_cast<int>(i)) = Cell{static_cast<uint8_t>(text[i]), attr};
}

void fillRow(Machine& m, int row, uint8_t attr) { put(m, row, 1, std::string(kCols, ' '), attr); }

void clearAll(Machine& m, const MailLook& look) {
  for (Cell& c : m.video.pages[0]) c = Cell{' ', look.main};
}

void status(Machine& m, const MailLook& look, const std::string& text) {
  fillRow(m, kStatusRow, look.main);
  put(m, kStatusRow, 2, text.substr(0, kCols - 2), look.title);
}

void titleBar(Machine& m, const MailReader& who, const MailLook& look, std::string_view what) {
  fillRow(m, 1, look.title);
  put(m, 1, 2, "Kelvor Mail - " + std::string(what), look.title);
  std::string name = who.name;
  // Right-aligned so that the last letter of the name stands one column before the screen's edge.
  put(m, 1, kCols - static_cast<int>(name.size()), name, look.title);
}

void keyLine(Machine& m, const MailLook& look, std::string_view keys) {
  fillRow(m, kKeyRow, look.highlight);
  put(m, kKeyRow, 2, keys, look.highlight);
}

// The reader's messages, newest first, each with its subject; a message
// deleted while the list was being made is left out.
std::vector<Entry> mailbox(Machine& m, const MailReader& who) {
  std::vector<Entry> list;
  std::vector<MailRecord> all = readMailIndex(m);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    // Tested on the index record alone, so the files of messages outside this mailbox are not
    // opened.
    if (!inMailbox(*it, who)) continue;
    if (std::optional<MailMessage> msg = readMessage(m, *it)) list.push_back(Entry{*it, msg->subject});
  }
  return list;
}

std::string listLine(const Entry& e) {
  // The widths have to agree with the heading drawn in browse: sender from column 2, recipient
  // from 23, date from 44, time from 55 and subject from 61.
  std::string line = " " + field(e.record.sender, 20) + " " + field(e.record.recipient, 20) + " " +
                     field(e.record.date, 10) + " " + field(e.record.time.substr(0, 5), 5) + " " + e.subject;
  return field(line, kCols);
}

bool confirm(Machine& m, const MailLook& look, const std::string& question) {
  status(m, look, question + " (Y/N)");
  KeyCode k = waitKey(m);
  status(m, look, "");
  // Only Y confirms; any other key, Esc included, counts as no.
  return k == 'y' || k == 'Y';
}

// Deletes after asking; answers what to tell the user.
std::string deleteAsked(Machine& m, const MailReader& who, const MailLook& look, const MailRecord& r) {
  // The permission is tested before the question, so nobody is asked about a deletion that would
  // then be refused. An empty answer means that the user said no.
  if (!mayDelete(r, who)) return "A message to All Users is deleted by its sender or the administrator.";
  if (!confirm(m, look, "Delete this message?")) return "";
  return deleteMail(m, r) ? "The message was deleted." : "The message had already been deleted.";
}

const std::string& typedChars() {
  static const std::string chars = [] {
    std::string s;
    for (int c = 32; c < 127; ++c) s += static_cast<char>(c);
    return s;
  }();
  return chars;
}

enum class FormEnd { Sent, Cancelled };

// The form for a new message; `to` and `subject` may come filled in (a reply).
FormEnd writeMessage(Machine& m, const MailReader& who, const MailLook& look, std::string& note, const std::string& to,
                     const std::string& subject) {
  clearAll(m, look);
  titleBar(m, who, look, "new message");
  drawBox(m, 3, 2, 21, 79, 4, look.box, look.plain);
  put(m, 4, 4, "To:", look.box);
  put(m, 5, 4, "Subject:", look.box);
  keyLine(m, look, "F2-Send   Esc-Cancel   Up/Down/Enter-Next line   To: a user's name or All Users");
  // Field 0 is the recipient, field 1 the subject, and the message lines follow from 2; the
  // position functions, the starting field and the sending below all count on this order.
  std::vector<std::string> fields;
  fields.push_back(field(to, kMailNameWidth));
  fields.push_back(field(subject, kSubjectWidth));
  for (int i = 0; i < kMailLines; ++i) fields.emplace_back(kMailLineWidth, ' ');
  auto rowOf = [](size_t f) { return f == 0 ? 4 : f == 1 ? 5 : 7 + static_cast<int>(f) - 2; };
  auto colOf = [](size_t f) { return f < 2 ? 13 : 5; };
  // Swaps the two halves of the box colour so that the fields stand out, and clears the top bit:
  // 0x1F becomes 0x71.
  uint8_t fieldAttr = static_cast<uint8_t>(((look.box << 4) | (look.box >> 4)) & 0x7F);
  for (size_t f = 0; f < fields.size(); ++f) put(m, rowOf(f), colOf(f), fields[f], fieldAttr);
  // The cursor starts in the first part that is still blank, so a reply with both filled in begins
  // at the message text.
  size_t f = to.empty() ? 0 : subject.empty() ? 1 : 2;
  for (;;) {
    int end = editField(m, typedChars(), fields[f], rowOf(f), colOf(f), look.box, 0, 0);
    status(m, look, "");
    // editField answers a position in exitKeyTable, not a key code; the table gives the key that
    // ended the field.
    KeyCode k = exitKeyTable[static_cast<size_t>(end)];
    if (k == key::Esc) return FormEnd::Cancelled;
    if (k == key::Up || k == key::ShiftTab) {
      f = f == 0 ? 0 : f - 1;
    } else if (k == key::PgUp) {
      f = 0;
    } else if (k == key::PgDn) {
      f = fields.size() - 1;
    } else if (k == key::F2 || k == key::CtrlEnter) {
      Recipient r = resolveRecipient(fields[0], userNames(m));
      std::vector<std::string> lines = messageLines({fields.begin() + 2, fields.end()});
      std::string subj = trimRight(fields[1]);
      // The first reason found wins: an unknown recipient, then an empty message, then what
      // sendMail reports. sendMail is called only when nothing was wrong before it, and an empty
      // answer from it means success.
      std::string why = r.error;
      if (why.empty() && subj.empty() && lines.empty()) why = "The message is empty.";
      if (why.empty()) why = sendMail(m, who.name, r.name, subj, lines);
      if (why.empty()) {
        note = "The message was sent to " + r.name + ".";
        return FormEnd::Sent;
      }
      // The form stays open with its fields as typed, so the user can correct them and send again;
      // a bad recipient also takes the cursor back to that field.
      status(m, look, why);
      if (!r.error.empty()) f = 0;
    } else {
      // Enter, Down and the remaining keys that end a field move on by one line and stop at the
      // last.
      f = std::min(f + 1, fields.size() - 1);
    }
  }
}

enum class ReadEnd { Back, Deleted, Reply };

ReadEnd readOne(Machine& m, const MailReader& who, const MailLook& look, const MailMessage& msg, std::string& note) {
  clearAll(m, look);
  titleBar(m, who, look, "message");
  drawBox(m, 3, 2, 21, 79, 4, look.box, look.plain);
  const MailRecord& r = msg.record;
  put(m, 4, 4, "From:    " + r.sender, look.box);
  put(m, 5, 4, "To:      " + r.recipient, look.box);
  put(m, 6, 4, "Date:    " + r.date + "  " + r.time, look.box);
  put(m, 7, 4, "Subject: " + msg.subject.substr(0, 64), look.title);
  for (size_t i = 0; i < msg.lines.size() && i < 12; ++i)
    put(m, 9 + static_cast<int>(i), 5, msg.lines[i].substr(0, 72), look.box);
  if (msg.lines.size() > 12) put(m, 20, 5, "...", look.box);
  keyLine(m, look, "Esc-Back   R-Reply   D-Delete");
  m.video.cursorStart = 0x20;
  followCursor(m, 4, 4);
  for (;;) {
    KeyCode k = waitKey(m);
    if (k == key::Esc || k == key::Enter) return ReadEnd::Back;
    if (k == 'r' || k == 'R') return ReadEnd::Reply;
    if (k == 'd' || k == 'D' || k == key::Delete) {
      note = deleteAsked(m, who, look, r);
      // These texts have to match those of deleteAsked letter for letter. If one is reworded there
      // alone, this view stays open on a message that is gone.
      if (note == "The message was deleted." || note == "The message had already been deleted.")
        return ReadEnd::Deleted;
      if (!note.empty()) status(m, look, note);
      continue;
    }
    m.beep();
  }
}

}  // namespace

std::vector<std::string> messageLines(const std::vector<std::string>& fields) {
  std::vector<std::string> lines;
  lines.reserve(fields.size());
  // Only empty lines at the end are dropped: "Hi", "", "Bye", "", "" gives three lines, with the
  // gap kept. A blank form gives no lines at all, which writeMessage takes as a message without
  // text.
  for (const std::string& f : fields) lines.push_back(trimRight(f));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

void showRefusal(Machine& m, const std::string& text, const MailLook& look) {
  // Two columns on each side of the text go to the border and a space. The box is at most kCols -
  // 2 wide, and a longer text is cut to fit inside it.
  int width = std::min<int>(static_cast<int>(text.size()) + 4, kCols - 2);
  int left = (kCols - width) / 2 + 1;
  drawBox(m, 10, left, 14, left + width - 1, 4, look.box, look.plain);
  put(m, 11, left + 2, "Kelvor Mail", look.title);
  put(m, 12, left + 2, text.substr(0, static_cast<size_t>(width - 4)), look.box);
  put(m, 13, left + 2, "Press any key", look.box);
  m.video.cursorStart = 0x20;
  followCursor(m, 11, left + 2);
  waitKey(m);
}

namespace {

void browse(Machine& m, const MailReader& who, const MailLook& look) {
  size_t selected = 0, top = 0;
  std::string note;
  for (;;) {
    // Read again on each turn, so sent, deleted and newly arrived mail shows at once. The keys
    // below act on this same list, and so on the message that was drawn as selected.
    std::vector<Entry> list = mailbox(m, who);
    clearAll(m, look);
    titleBar(m, who, look, who.administrator ? "all messages" : "messages");
    put(m, 3, 1, field(" From                 To                   Date       Time  Subject", kCols), look.highlight);
    keyLine(m, look, "Enter-Read   W-Write   D-Delete   Esc-Quit");
    if (list.empty()) put(m, kListTop + 1, 3, "No messages.", look.main);
    // The list may have become shorter: after the last of five messages is deleted, selected goes
    // from 4 to 3.
    selected = list.empty() ? 0 : std::min(selected, list.size() - 1);
    // Moves the window just far enough to hold the selection: with 17 rows and top at 0, selecting
    // index 17 makes top 1.
    if (selected < top) top = selected;
    if (selected >= top + kListRows) top = selected - kListRows + 1;
    for (size_t i = top; i < list.size() && i < top + kListRows; ++i)
      put(m, kListTop + static_cast<int>(i - top), 1, listLine(list[i]), i == selected ? look.highlight : look.main);
    status(m, look, note);
    // Cleared once it is drawn, so a note lasts until the next key and is not repeated on later
    // turns.
    note.clear();
    m.video.cursorStart = 0x20;
    if (!list.empty()) followCursor(m, kListTop + static_cast<int>(selected - top), 1);

    KeyCode k = waitKey(m);
    size_t last = list.empty() ? 0 : list.size() - 1;
    switch (k) {
      case key::Esc: return;
      case key::Up: selected = selected > 0 ? selected - 1 : 0; break;
      case key::Down: selected = std::min(selected + 1, last); break;
      // The positions are unsigned, so the comparison comes before the subtraction; going below 0
      // would wrap to a huge number.
      case key::PgUp: selected = selected > kListRows ? selected - kListRows : 0; break;
      case key::PgDn: selected = std::min(selected + kListRows, last); break;
      case key::Home: selected = 0; break;
      case key::End: selected = last; break;
      case 'w':
      case 'W':
      case key::F2: writeMessage(m, who, look, note, "", ""); break;
      case key::Enter: {
        if (list.empty()) break;
        // The message may have been deleted since the list was drawn, so it is read again before
        // it is opened.
        std::optional<MailMessage> msg = readMessage(m, list[selected].record);
        if (!msg) {
          note = "The message had already been deleted.";
          break;
        }
        if (readOne(m, who, look, *msg, note) == ReadEnd::Reply) {
          // rfind from position 0 looks only at the very start, so answering a reply does not pile
          // up a second "Re: ". The letters have to match exactly: "RE: x" becomes "Re: RE: x".
          std::string subject = msg->subject.rfind("Re: ", 0) == 0 ? msg->subject : "Re: " + msg->subject;
          writeMessage(m, who, look, note, msg->record.sender, subject);
        }
        break;
      }
      case 'd':
      case 'D':
      case key::Delete:
        if (!list.empty()) note = deleteAsked(m, who, look, list[selected].record);
        break;
      default: m.beep(); break;
    }
  }
}

}  // namespace

void runMailScreen(Machine& m, const MailReader& who, const MailLook& look) {
  try {
    browse(m, who, look);
  } catch (const ProgramExit& e) {
    // A mail file that cannot be reached ends the program, with the reason in a box first.
    showRefusal(m, e.message, look);
    // Passes on the same exception, so the caller still sees the program's end.
    throw;
  }
}

}  // namespace kelvor::mail
