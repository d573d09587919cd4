// The Kelvors running on the drive, as their state files show them
// (session/live_file.h): the list of who, a live copy of one's screen, and
// the logoff sent to one.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "machine/machine.h"
#include "session/live_file.h"

namespace kelvor::admin {

struct LiveSlot {
  int slot = 0;
  LiveRecord record;
};

enum class ListFormat { Text, Csv, Json };

// The running Kelvors, lowest slot first: those whose state file is held.
std::vector<LiveSlot> liveSessions(Machine& m);
// The one a word names: a slot number, or a terminal (/dev/pts/3, pts/3, tty1).
std::optional<LiveSlot> findSession(const std::vector<LiveSlot>& all, std::string_view word);
// The lines of `who`, a heading line first (none for JSON: an object a line).
// `now` is the time of day.
std::vector<std::string> whoLines(const std::vector<LiveSlot>& all, Micros now, ListFormat f);
// What it does, in words: its state, its menu path, the program it runs and for how long.
std::string doingText(const LiveState& s, Micros now);
// One line of a session for the list of the full-screen program, at most `width` characters (CP437).
std::string sessionEntry(const LiveSlot& s, Micros now, size_t width);
// Why this Kelvor has no session to end, or empty.
std::string noSessionReason(const LiveState& s);
// Writes the logoff request to the Kelvor's request file; empty, or why not.
std::string sendLogoff(Machine& m, const LiveSlot& s, std::string_view message);
// Waits until that Kelvor has taken the request (its session ends), for
// about `seconds` at most; true when it has.
bool waitLoggedOff(Machine& m, const LiveSlot& s, int seconds);
// Shows that Kelvor's screen on m's terminal, kept up to date, until q or
// Esc is pressed; the keys go nowhere else. False when the Kelvor ended
// meanwhile (or was gone).
bool watchSession(Machine& m, const LiveSlot& s);

}  // namespace kelvor::admin
