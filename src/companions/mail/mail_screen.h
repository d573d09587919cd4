// The mail program's screens: the list of messages, one message, and the
// form for a new one. A thin layer over the mail store and the console widgets.
#pragma once
#include <string>
#include <vector>

#include "companions/mail/mail_store.h"
#include "machine/machine.h"

namespace kelvor::mail {

struct MailLook {
  uint8_t main = 0x17, box = 0x1F, title = 0x1E, highlight = 0x70, plain = 0x07;
};

// Lines of a new message, and the width of each.
constexpr int kMailLines = 12;
constexpr int kMailLineWidth = 70;
constexpr int kSubjectWidth = 40;

// The lines as they are stored: trailing blanks and empty last lines removed.
std::vector<std::string> messageLines(const std::vector<std::string>& fields);

// Runs until Esc on the list.
void runMailScreen(Machine& m, const MailReader& who, const MailLook& look);
// A refusal in a box, until a key is pressed.
void showRefusal(Machine& m, const std::string& text, const MailLook& look);

}  // namespace kelvor::mail
