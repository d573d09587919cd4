/*
 * Checks how the host directories behind the DOS drives are chosen from the --drive option, the
 * environment and the settings file. outsiderDriveProblem gives the reason why a choice is
 * refused, or an empty string when it is allowed, and is tried here on values passed in.
 * startDrives resolves the drives and reports where drive C came from; its test writes a real
 * settings file into a temporary directory and also sets process variables.
 */
#include "machine/drive_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

// A user outside the group may name only what /etc/kelvor/drives names, and
// never another settings directory; whatever else chooses a directory is
// refused, and the refusal names what chose it.
TEST(DriveChoice, AnOutsiderChoosesNoDirectory) {
  DriveSettings settings = parseDriveSettings("C=/srv/kelvor/c\nD=/srv/kelvor/d\n");
  DriveSettings noC = parseDriveSettings("D=/srv/kelvor/d\n");
  struct Case {
    SettingsEnvironment env;
    // nullopt means --drive was not given; an empty string means it was given empty, which is
    // refused, unlike an empty variable.
    std::optional<std::string> drive;
    const DriveSettings* s;
    const char* named;  // in the refusal; nullptr: no refusal
  };
  // Directories are matched drive by drive and by normalised path: /srv/kelvor/c/ and
  // /srv/kelvor/./c pass as drive C, but the parent directory does not, nor does C's directory
  // given for D. HOME and XDG_DATA_HOME matter only when the settings name no drive C, as in noC.
  const Case cases[] = {
      {{}, std::nullopt, &settings, nullptr},
      // What Kelvor hands its companions: the settings' own directories.
      {{{"KELVOR_DRIVE_C", "/srv/kelvor/c"}, {"KELVOR_DRIVE_D", "/srv/kelvor/d"}}, std::nullopt, &settings, nullptr},
      {{{"KELVOR_DRIVE_C", "/srv/kelvor/c/"}}, std::nullopt, &settings, nullptr},
      {{{"KELVOR_DRIVE_C", "/srv/kelvor/./c"}}, std::nullopt, &settings, nullptr},
      {{{"KELVOR_DRIVE_C", ""}}, std::nullopt, &settings, nullptr},  // empty is unset
      {{{"KELVOR_SETTINGS_DIR", "/etc/kelvor/"}}, std::nullopt, &settings, nullptr},
      {{{"XDG_DATA_HOME", "/home/eve/.xdg"}, {"HOME", "/home/eve"}}, std::nullopt, &settings, nullptr},
      {{}, "/srv/kelvor/c", &settings, nullptr},
      {{{"KELVOR_DRIVE_C", "/home/eve/own"}}, std::nullopt, &settings, "KELVOR_DRIVE_C names another"},
      {{{"KELVOR_DRIVE_C", "/srv/kelvor"}}, std::nullopt, &settings, "KELVOR_DRIVE_C names another"},
      {{{"KELVOR_DRIVE_C", "eve/c"}}, std::nullopt, &settings, "KELVOR_DRIVE_C names another"},
      {{{"KELVOR_DRIVE_D", "/srv/kelvor/c"}}, std::nullopt, &settings, "KELVOR_DRIVE_D names another"},
      {{{"KELVOR_DRIVE_E", "/home/eve"}}, std::nullopt, &settings, "KELVOR_DRIVE_E names another"},
      {{}, "/home/eve/own", &settings, "--drive names another"},
      {{}, "", &settings, "--drive names another"},
      {{{"KELVOR_SETTINGS_DIR", "/home/eve/etc"}}, std::nullopt, &settings, "KELVOR_SETTINGS_DIR names another"},
      {{{"KELVOR_SETTINGS_DIR", "/etc/kelvor"}, {"KELVOR_DRIVE_C", "/home/eve/own"}},
       std::nullopt,
       &settings,
       "KELVOR_DRIVE_C names another"},
      {{{"XDG_DATA_HOME", "/home/eve/.xdg"}}, std::nullopt, &noC, "no drive C, and XDG_DATA_HOME chooses none"},
      {{{"HOME", "/home/eve"}}, std::nullopt, &noC, "it names no drive C; refused"},
      {{}, "/srv/kelvor/c", &noC, "--drive names another"},
  };
  for (const Case& k : cases) {
    std::string why = outsiderDriveProblem(k.env, *k.s, k.drive);
    std::string label =
        (k.env.empty() ? "-" : k.env.begin()->first + "=" + k.env.begin()->second) + " " + k.drive.value_or("-");
    if (!k.named) {
      EXPECT_EQ(why, "") << label;
      continue;
    }
    EXPECT_NE(why.find(k.named), std::string::npos) << label << ": " << why;
    EXPECT_NE(why.find("/etc/kelvor/drives alone"), std::string::npos) << label << ": " << why;
  }
}

TEST(DriveChoice, TheSettingsDirectoryAndWhereDriveCCameFrom) {
  EXPECT_EQ(settingsDirectory({}), fs::path("/etc/kelvor"));
  EXPECT_EQ(settingsDirectory({{"KELVOR_SETTINGS_DIR", ""}}), fs::path("/etc/kelvor"));
  EXPECT_EQ(settingsDirectory({{"KELVOR_SETTINGS_DIR", "/srv/trial"}}), fs::path("/srv/trial"));

  test::TempDir dir;
  // The third line is no assignment: it must be reported as a problem while C and D still count.
  dir.write("drives", "C=/etc-c\nD=/etc-d\nX\n");
  const std::string settings = dir.path.string();
  // The maps passed to startDrives below hold no XDG_DATA_HOME, so the default for C has to come
  // from the process environment: /xdg gives /xdg/kelvor/drive_c.
  test::EnvSetting d("KELVOR_DRIVE_D", nullptr), x("XDG_DATA_HOME", "/xdg");
  struct Case {
    const char* envC;
    std::optional<std::string> drive;
    std::string settingsDir;
    const char* rootC;
    std::string source;
  };
  // --drive beats KELVOR_DRIVE_C, which beats the settings file. The default applies in the last
  // case, whose settings directory was not created.
  const Case cases[] = {
      {nullptr, std::nullopt, settings, "/etc-c", settings + "/drives"},
      {"/env-c", std::nullopt, settings, "/env-c", "KELVOR_DRIVE_C"},
      {"/env-c", "/opt-c", settings, "/opt-c", "--drive"},
      {nullptr, std::nullopt, settings + "/none", "/xdg/kelvor/drive_c", "the default: KELVOR_DRIVE_C is not set"},
  };
  for (const Case& k : cases) {
    // The variable is set in the process as well as in the map, so startDrives meets the same
    // value in either place.
    test::EnvSetting c("KELVOR_DRIVE_C", k.envC);
    SettingsEnvironment env{{"KELVOR_SETTINGS_DIR", k.settingsDir}};
    if (k.envC) env["KELVOR_DRIVE_C"] = k.envC;
    DriveStart start = startDrives(env, k.drive, false);
    EXPECT_EQ(start.refusal, "");
    EXPECT_EQ(start.settingsDir, fs::path(k.settingsDir));
    EXPECT_EQ(start.drives.roots['C' - 'A'], fs::path(k.rootC)) << k.source;
    EXPECT_EQ(start.driveCSource, k.source);
  }
  SettingsEnvironment env{{"KELVOR_SETTINGS_DIR", settings}};
  DriveStart start = startDrives(env, std::nullopt, false);
  EXPECT_EQ(start.drives.roots['D' - 'A'], fs::path("/etc-d"));
  ASSERT_EQ(start.settings.problems.size(), 1u);
  // rfind from position 0 can match only at the start, so the problem has to begin with its line
  // number.
  EXPECT_EQ(start.settings.problems[0].rfind("line 3: ", 0), 0u);
}

}  // namespace
}  // namespace kelvor
