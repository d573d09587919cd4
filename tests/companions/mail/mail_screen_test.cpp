/*
 * Drives the mail screens on a simulated machine: keys are queued, the program runs until it needs
 * another one, and a script callback then reads the screen rows and queues more. MailScreen holds
 * the machine and a drive with a two-user file, and session() turns a list of steps into that
 * callback. Once the steps are used up the callback throws ProgramExit, which unwinds out of the
 * running screen. The tests then read the index and messages from the drive, so that what the
 * screen reported is checked against what was stored.
 */
#include "companions/mail/mail_screen.h"

#include <gtest/gtest.h>

#include <functional>

#include "session/password.h"
#include "support/test_support.h"
#include "system/files.h"

namespace kelvor::mail {
namespace {

struct MailScreen : test::SimMachine {
  MailScreen() {
    auto user = [](const char* pw, const char* name) {
      return scramblePassword(field(pw, 8)) + "1" + field(name, 25) + field("", 10);
    };
    drive.write("KELVOR/USER.LOG", user("A", "SMITH") + user("B", "Mary Ann"));
  }
  void type(std::string_view text) {
    for (char c : text) m.pushKey(static_cast<unsigned char>(c));
  }
  void keys(std::vector<KeyCode> ks) {
    for (KeyCode k : ks) m.pushKey(k);
  }
  // Runs the mail program; each time it waits for a key the next step checks
  // the screen and types more. After the last step the run ends.
  void session(const MailReader& who, std::vector<std::function<void()>> steps) {
    // Counts the steps already run. The script holds it by reference, so the script has to be
    // cleared before this function returns.
    size_t next = 0;
    backend.script = [&](Machine&) {
      // With three steps, the fourth wait for a key lands here and ends the run.
      if (next == steps.size()) throw ProgramExit{0, ""};
      steps[next++]();
    };
    try {
      runMailScreen(m, who, MailLook{});
    } catch (const ProgramExit&) {
    }
    backend.script = nullptr;
  }
  bool shows(int row, const std::string& text) const { return this->row(row).find(text) != std::string::npos; }
};

// The list cannot be made when the mail directory is a link: the program
// says why in its box and ends, rather than list or delete other files.
TEST(MailScreens, AMailDirectoryThatIsALinkEndsTheProgramWithItsBox) {
  MailScreen s;
  // One whole index record: 25 + 25 + 10 + 10 + 10 = 80 characters, so there is mail to list.
  s.drive.write("KELVOR/MAIL.NDX",
                field("SMITH", 25) + field("Mary Ann", 25) + "03-14-2024" + "09:05:07  " + "00000001  ");
  test::TempDir outside;
  std::filesystem::create_directory_symlink(outside.path, s.drive.path / "KELVOR" / "MAIL");
  bool boxed = false;
  int code = 0;
  s.backend.script = [&](Machine&) {
    boxed = s.shows(12, "The mail directory cannot be reached");
    throw ProgramExit{0, ""};
  };
  try {
    runMailScreen(s.m, MailReader{"SMITH", false}, MailLook{});
  } catch (const ProgramExit& e) {
    // The script's own exit carries 0, so another code means the program ended before it waited
    // for a key.
    code = e.code;
  }
  s.backend.script = nullptr;
  EXPECT_TRUE(boxed) << s.row(12);
  EXPECT_EQ(code, 0) << "the box waited for a key";
}

TEST(MailScreens, AnUnknownRecipientIsRefusedAndTheFormStays) {
  MailScreen s;
  s.session(MailReader{"SMITH", false},
            {[&] {
               s.keys({'w'});
               s.type("Nobody");
               s.keys({key::Enter});
               s.type("Hi");
               s.keys({key::F2});
             },
             [&] {
               EXPECT_TRUE(s.shows(23, "There is no user named \"Nobody\".")) << s.row(23);
               EXPECT_EQ(s.drive.read("KELVOR/MAIL.NDX"), "");
               // The cursor is back on the recipient, typed again: now it goes.
               s.keys({key::CtrlHome});
               // Ctrl-Home emptied the field, so this replaces "Nobody". The lower-case text has
               // to find the user "Mary Ann", whose stored spelling is what the index must hold.
               s.type("mary ann");
               s.keys({key::F2});
             },
             [&] { EXPECT_TRUE(s.shows(23, "The message was sent to Mary Ann.")) << s.row(23); }});
  EXPECT_EQ(s.drive.read("KELVOR/MAIL.NDX").substr(0, 50), field("Mary Ann", 25) + field("SMITH", 25));
  std::optional<MailMessage> msg = readMessage(s.m, readMailIndex(s.m).at(0));
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->subject, "Hi");
}

TEST(MailScreens, TheRecipientReadsAndDeletes) {
  MailScreen s;
  ASSERT_EQ(sendMail(s.m, "SMITH", "Mary Ann", "Lunch", {"At noon?"}), "");
  ASSERT_EQ(sendMail(s.m, "SMITH", "SMITH", "Note to self", {}), "");
  s.session(MailReader{"Mary Ann", false},
            {[&] {
               EXPECT_EQ(s.row(4).substr(0, 22), " SMITH                ");
               EXPECT_TRUE(s.shows(4, "Lunch"));
               EXPECT_EQ(s.row(5).find_first_not_of(' '), std::string::npos) << "SMITH's own note is not hers";
               s.keys({key::Enter});
             },
             [&] {
               EXPECT_TRUE(s.shows(9, "At noon?")) << s.row(9);
               // Both keys are queued at once, 'd' to delete and 'y' to confirm, so the next step
               // sees the screen after the delete.
               s.keys({'d', 'y'});
             },
             [&] { EXPECT_TRUE(s.shows(23, "The message was deleted.")) << s.row(23); }});
  std::vector<MailRecord> left = readMailIndex(s.m);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].recipient, "SMITH");
}

// Trailing blanks go from each line and blank lines go from the end, but a blank line between two
// others stays as an empty one.
TEST(MailScreens, MessageLinesLoseTheirPadding) {
  EXPECT_EQ(messageLines({"a  ", "   ", "b", "  ", ""}), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(messageLines({"  ", ""}).empty());
}

}  // namespace
}  // namespace kelvor::mail
