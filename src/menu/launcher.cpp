#include "menu/launcher.h"

#include <utility>
#include <vector>

#include "console/date_text.h"
#include "console/field_editor.h"
#include "console/screen.h"
#include "executor/executor.h"
#include "executor/instance_file.h"
#include "machine/dos_error.h"
#include "menu/usage_log.h"
#include "session/error_box.h"
#include "session/syslog_records.h"
#include "system/drive_files.h"
#include "system/files.h"
#include "system/services.h"

namespace kelvor {

namespace {

constexpr const char* kMarkerFile = "C:\\KELVOR\\KELVOR.TMP";
constexpr const char* kSwapFile = "C:\\KELVOR\\KELVOR.SHL";

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A root directory "C:\" leaves the bare drive "C:", which would keep the
// drive's current directory; the change goes to the root instead.
std::string directoryToEnter(const std::string& directoryName) {
  return directoryName.size() == 2 && directoryName[1] == ':' ? directoryName + "\\" : directoryName;
}

// The launcher's boxes stand at (19, 10); their text goes in the given colours.
void launchBox(Kelvor& k, int bottom, int right, int attr, int fg, int bg) {
  drawBox(k.m, 19, 10, bottom, right, 4, attr, k.config.plainAttr);
  setColours(k.m.video, fg, bg);
}

void notThereBox(Kelvor& k, std::string_view name) {
  const Config& c = k.config;
  k.m.print("\a");
  launchBox(k, 22, 43, c.titleAttr, c.titleForeground, c.titleBackground);
  printAt(k.m, 20, 12, name);
  printAt(k.m, 21, 12, "does not exist.");
  followCursor(k.m, 20, 12);
  waitSeconds(k.m, 4);
}

// The checks and the parameter field before anything starts; false when the launch stops there.
bool readyToStart(Kelvor& k, CatalogueEntry& e) {
  Machine& m = k.m;
  const Config& c = k.config;
  // The menu hides such entries; the launcher does not rely on it.
  if (levelValue(k.session.userLevel) < levelValue(e.level)) {
    launchBox(k, 23, 39, c.boxAttr, c.boxForeground, c.boxBackground);
    printAt(m, 20, 12, "Security level is not");
    printAt(m, 21, 12, "high enough to run...");
    printAt(m, 22, 12, e.title);
    followCursor(m, 20, 12);
    waitSeconds(m, 6);
    return false;
  }
  selectDrive(m, e.directory.substr(0, 2));
  if (changeDirectory(m, directoryToEnter(directoryNameOf(e.directory))) != 0) {
    notThereBox(k, e.directory);
    selectDrive(m, "C:");
    return false;
  }
  if (fileExists(m, e.directory + e.programFile) != 0) {
    notThereBox(k, e.programFile);
    return false;
  }
  selectDrive(m, "C:");
  if (e.askParameters == "Y") {
    launchBox(k, 22, 43, c.titleAttr, c.titleForeground, c.titleBackground);
    printAt(m, 20, 19, "Enter parameters");
    // Only this row changes: the next load of the level brings the stored text back.
    if (editField(m, k.parameterChars, e.parameters, 21, 12, static_cast<uint8_t>(c.titleAttr), 0, 7) == 0)
      return false;
  }
  return true;
}

// A marker that nobody holds is a launch that never came back: its session is
// logged under "-ERROR- " and the stored name, from the stored date and time.
// Its session's id is not known: its line says "-". Markers that other
// Kelvors hold are theirs, running. Each is handled once
// per launch, so a marker that cannot be deleted is no loop; each is held
// only while it is logged, so the wait after it keeps no slot from others.
void recoverInterruptedLaunches(Kelvor& k) {
  forEachLeftOver(k.m, kMarkerFile, [&k](HeldFile& marker) {
    // Read through the descriptor that holds its lock, not by its name again.
    std::string text;
    if (!readAll(marker.lock, text)) return;  // left for a later launch to look at again
    std::vector<std::string> lines = textLines(text);
    if (lines.empty()) {
      // Never written: its Kelvor was gone before its launch began (or
      // another is taking the slot just now, and goes on to the next).
      releaseFile(k.m, marker, true);
      return;
    }
    lines.resize(3);
    Session own = k.session;
    std::string ownId = std::exchange(k.sessionId, "");
    k.session.userName = "-ERROR- " + upperCase(lines[0]);
    k.session.loginDate = lines[1];
    k.session.loginTime = lines[2];
    k.session.userLevel.clear();  // the marker does not say
    try {
      writeSessionRecord(k);
    } catch (...) {
      k.session = own;
      k.sessionId = ownId;
      throw;
    }
    k.session = own;
    k.sessionId = ownId;
    releaseFile(k.m, marker, true);
    waitTicks(k.m, 2);
  });
}

// This launch's own marker, held for as long as the launch runs; 0, the
// DOS error (61 for a full disk) of a marker that could not be written, or
// kNoFreeSlot.
int writeMarker(Kelvor& k) {
  DateTime now = k.m.dateTime();
  std::string text;
  for (const std::string& line : {k.session.userName, dosDate(now), dosTime(now)}) text += line + "\r\n";
  releaseFile(k.m, k.launchMarker, true);
  return holdWrittenFile(k.m, kMarkerFile, text, k.launchMarker);
}

// Runs the program; a start that failed shows its status on the error box.
// `ended` learns how a program that started ended.
int run(Kelvor& k, const RunForm& f, std::optional<ChildEnd>& ended) {
  int status = 0;
  if (f.mode == RunMode::Interpreter) {
    ChildEnd end;
    status = runCommandLine(k.m, f.shellCommand, std::nullopt, &end);
    if (status == 0) ended = end;
  } else {
    status = runSwapped(k.m, k.executor, f.programName, f.commandTail);
    if (status == execstatus::Ran || status == execstatus::IdleExit)
      ended = ChildEnd{k.executor.exitCode, k.executor.exitSignal};
  }
  // A run the administrator's logoff ended goes on to its records, and the logoff follows.
  if (status != 0 && !k.m.logoffRequested) {
    k.errorCode = static_cast<int16_t>(status);
    showError(k);
  }
  return status;
}

// The run's syslog line and its usage records, all from one reading of the
// clock; false when drive C was too full for the records.
bool writeUsageRecords(Kelvor& k, const CatalogueEntry& e, const std::string& startTime, const std::string& startDate,
                       const std::optional<ChildEnd>& ended) {
  DateTime now = k.m.dateTime();
  std::string endTime = dosTime(now), endDate = dosDate(now);
  std::string hours = durationText(startTime, startDate, endTime, endDate);
  // Every run, whichever of the drive's logs are switched on.
  syslogProgram(k, e.directory + e.programFile, e.title, TimeSpan{startDate, startTime, endDate, endTime, hours},
                ended);
  return writeProgramUse(k, ProgramUse{e.programFile, startTime, endTime, hours, endDate, k.session.userName});
}

}  // namespace

void dropLaunchMarker(Kelvor& k) { releaseFile(k.m, k.launchMarker, true); }

std::string directoryNameOf(std::string_view directory) {
  return std::string(directory.substr(0, directory.empty() ? 0 : directory.size() - 1));
}

std::string baseNameOf(std::string_view programFile) {
  return std::string(programFile.substr(0, programFile.find('.')));
}

RunForm buildRunForm(const CatalogueEntry& e) {
  const std::string& p = e.parameters;
  std::string directoryName = directoryNameOf(e.directory);
  if (startsWith(p, "*S*"))
    return RunForm{RunMode::Interpreter, "", "", baseNameOf(e.programFile) + " " + trimRight(p.substr(3))};
  if (startsWith(p, "%C")) {
    std::string line = "/c " + directoryName + "\\" + baseNameOf(e.programFile) + " " + trimRight(p.substr(2));
    return RunForm{RunMode::CommandInterpreter, "C:\\COMMAND.COM", commandTailOf(line), ""};
  }
  if (trimRight(p).empty()) return RunForm{RunMode::Plain, e.programFile, commandTailOf(""), ""};
  return RunForm{RunMode::WithParameters, directoryName + "\\" + e.programFile, commandTailOf(trimRight(p)), ""};
}

void drawDiskDrive(Machine& m) {
  setColours(m.video, 0, 7);
  for (int r = 10; r <= 13; ++r) printAt(m, r, 30, std::string(20, ' '));
  printAt(m, 11, 35, std::string(10, '\xDC'));
  printAt(m, 11, 39, "\xDB\xDB");
  printAt(m, 12, 39, "\xDF\xDF");
  setColours(m.video, 28, 2);  // the blinking red light
  printAt(m, 10, 31, "\xDC\xDC");
}

std::optional<Flow> launchProgram(Kelvor& k, MenuState& s) {
  Machine& m = k.m;
  CatalogueEntry& e = s.itemTable[static_cast<size_t>(s.selectedItem - 1)];
  if (!readyToStart(k, e)) return std::nullopt;

  setColours(m.video, 7, 0);
  clearScreen(m.video);
  setColours(m.video, 0, 7);
  printLineAt(m, 1, 1, "Loading " + e.title);
  drawDiskDrive(m);
  changeDirectory(m, "C:\\KELVOR");
  recoverInterruptedLaunches(k);
  if (int err = writeMarker(k)) {
    // Nothing has run: the error box, and the menu again. Every slot held
    // is DOS's "too many open files", said in words.
    k.errorCode = static_cast<int16_t>(err == kNoFreeSlot ? doserr::TooManyOpenFiles : err);
    showError(k, err == kNoFreeSlot ? "Too many Kelvors on this drive" : "");
    return Flow::MainScreenAndMenu;
  }
  waitTicks(m, 9);

  RunForm form = buildRunForm(e);
  if (form.mode != RunMode::Interpreter && checkExpandedMemory(k.executor) != 0) {
    avoidExpandedMemory(k.executor);
    openSwapFile(m, k.executor, kSwapFile);  // without one the executor runs unswapped
  }

  stopMainClock(k);
  setColours(m.video, 0, 0);
  clearScreen(m.video);
  std::string directoryName = directoryNameOf(e.directory);
  selectDrive(m, directoryName.substr(0, 2));
  changeDirectory(m, directoryToEnter(directoryName));
  enablePrintScreen(m);
  DateTime start = m.dateTime();
  std::string startTime = dosTime(start), startDate = dosDate(start);

  std::optional<ChildEnd> ended;
  int status = run(k, form, ended);

  disablePrintScreen(m);
  dropLaunchMarker(k);
  // A swap file that could not take the image: nothing ran, nothing is logged.
  if (form.mode != RunMode::Interpreter && swapWriteFailed(status)) return Flow::MainScreenAndMenu;
  if (e.pauseAfter == "Y" && !m.logoffRequested) {
    setColours(m.video, 31, 2);
    printAt(m, 25, 24, "Press any key to return to Kelvor");
    waitAnyKey(k);
  }
  clearScreen(m.video);  // in the colours set last
  setColours(m.video, 14, 4);
  printLineAt(m, 1, 1, "Returning to Kelvor               ");
  drawDiskDrive(m);
  writeUsageRecords(k, e, startTime, startDate, ended);
  return Flow::MainScreenAndMenu;
}

}  // namespace kelvor
