/*
 * Turns measured facts into placed lines of text, without touching the machine or the screen.
 * systemInfoLines builds the list from top to bottom and takes its derived figures from
 * emsKilobytes and megabyteText. Where a fact is absent, other wording fills the same rows or the
 * rows are left out.
 */
#include "tools/system_info_text.h"

#include "console/screen.h"
#include "system/files.h"

namespace kelvor {

// 255 pages give 256 * 16 = 4096. 2047 pages give 32768, which the cast wraps to -32768, so the
// box then reports no expanded memory.
EmsKilobytes emsKilobytes(int totalPages, int freePages) {
  return EmsKilobytes{static_cast<int16_t>((totalPages + 1) * 16), static_cast<int16_t>(freePages * 16)};
}

std::string megabyteText(int64_t bytes) {
  int64_t tenths = bytes / 100'000;  // cut, not rounded
  bool negative = tenths < 0;
  if (negative) tenths = -tenths;
  int64_t whole = tenths / 10, tenth = tenths % 10;
  // The zero before the point is dropped: 150'000 bytes are 1 tenth and give " .1 ", while 50'000
  // are 0 tenths and give " 0 ".
  std::string digits = whole > 0 || tenth == 0 ? std::to_string(whole) : "";
  if (tenth != 0) digits += "." + std::to_string(tenth);
  return (negative ? "-" : " ") + digits + " ";
}

std::vector<InfoLine> systemInfoLines(const InfoFacts& f) {
  const SystemFacts& s = f.machine;
  // The last character, the blank after the number, is cut off below so that the point follows the
  // digit directly.
  std::string major = numberText(s.osMajor);
  std::vector<InfoLine> lines = {
      {6, 26, "Kelvor - System Information "},
      {8, 22, "1) DOS version is" + major.substr(0, major.size() - 1) + "." + std::to_string(s.osMinor)},
      {9, 22, "2) Available ports are:"},
      {10, 22, "   " + numberText(s.parallelPorts) + "parallel."},
      {11, 22, "   " + numberText(s.serialPorts) + "serial."},
      {12, 22, "   " + numberText(s.gamePorts) + "game."},
      {13, 22, "3) RAM size is" + numberText(static_cast<long>(s.memoryKb)) + "k"},
  };
  EmsKilobytes ems = f.emsPresent ? emsKilobytes(f.emsTotalPages, f.emsFreePages) : EmsKilobytes{};
  if (ems.total > 0) {
    lines.push_back({14, 22, "4) Total expanded memory is" + numberText(ems.total) + "k"});
    // The extra page of the total shows up here: 4 pages, all free, give 80 - 64 = 16k in use.
    lines.push_back({15, 22, "   Total EMS in use is" + numberText(static_cast<int16_t>(ems.total - ems.free)) + "k"});
  } else {
    lines.push_back({14, 22, "4) Expanded memory is not in use or"});
    lines.push_back({15, 22, "   is not supported."});
  }
  lines.push_back({16, 22, std::string("5) Math coprocessor ") + (s.coprocessor ? "is present." : "is not present.")});
  // A terminal with colours counts as a colour VGA, one without as a monochrome adapter.
  lines.push_back({17, 22, std::string("6) Monitor is ") + (s.colour ? "Color VGA." : "Mono MDA.")});
  lines.push_back({18, 22, std::string("7) The current drive is ") + f.drive + ":\\>"});
  if (s.freeBytes > 1) {
    lines.push_back({19, 22, "   with" + megabyteText(s.freeBytes) + "Meg free and"});
    lines.push_back({20, 22, "  " + megabyteText(s.totalBytes) + "meg total capacity."});
  }
  std::string label = trimRight(s.diskLabel.substr(0, 11));
  lines.push_back(
      {21, 22, label.empty() ? "8) No disk label has been selected." : "8) The disk label is " + upperCase(label)});
  lines.push_back({22, 28, "Press any key to continue"});
  return lines;
}

}  // namespace kelvor
