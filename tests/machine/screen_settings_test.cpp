/*
 * Checks how screen settings are gathered from a settings text and from environment variables. The
 * text is parsed first and its result is handed on with the environment, so one result carries
 * both the final choice and the complaints of both sources. The second test takes the same kind of
 * text from disk.
 */
#include "machine/screen_settings.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace kelvor {
namespace {

TEST(ScreenSettings, TheFileAndThenTheEnvironment) {
  struct Case {
    std::string text;
    std::map<std::string, std::string> env;
    bool follows;
    std::vector<std::string> problems;
  };
  // A later line beats an earlier one, and a non-empty KELVOR_CURSOR beats the text. Complaints
  // come in line order with the environment's last.
  const Case cases[] = {
      {"", {}, false, {}},
      {"# for Orca\ncursor=follow\n", {}, true, {}},
      {" Cursor = FOLLOW \r\n", {}, true, {}},
      {"cursor=follow\ncursor=off\n", {}, false, {}},
      {"", {{"KELVOR_CURSOR", "follow"}}, true, {}},
      {"cursor=follow\n", {{"KELVOR_CURSOR", "off"}}, false, {}},
      {"cursor=follow\n", {{"KELVOR_CURSOR", ""}}, true, {}},  // empty says nothing
      {"cursor=on\nshape=block\nfollow\n",
       {{"KELVOR_CURSOR", "yes"}},
       false,
       {"line 1: \"on\" is no cursor setting (follow or off)", "line 2: \"shape\" is no setting (cursor)",
        "line 3: no '=' (NAME=VALUE expected)", "KELVOR_CURSOR: \"yes\" is no cursor setting (follow or off)"}},
  };
  for (const Case& c : cases) {
    ScreenSettings s = screenSettings(c.env, parseScreenSettings(c.text));
    EXPECT_EQ(s.cursorFollows, c.follows) << c.text;
    EXPECT_EQ(s.problems, c.problems) << c.text;
  }
}

TEST(ScreenSettings, AFileThatIsMissingSaysNothing) {
  test::TempDir dir;
  ScreenSettings missing = readScreenSettings(dir.path / "screen");
  EXPECT_FALSE(missing.cursorFollows);
  EXPECT_TRUE(missing.problems.empty());
  dir.write("screen", "cursor=follow\ncursor\n");
  ScreenSettings file = readScreenSettings(dir.path / "screen");
  EXPECT_TRUE(file.cursorFollows);
  EXPECT_EQ(file.problems,
            std::vector<std::string>{(dir.path / "screen").string() + ": line 2: no '=' (NAME=VALUE expected)"});
}

}  // namespace
}  // namespace kelvor
