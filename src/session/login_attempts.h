// Refused passwords counted in a file beside DENY.LOG, so that a lockout
// outlives the Kelvor that earned it: a new Kelvor on the same drive and
// terminal (a restart), or an SSH login from the same address, starts dark
// for the rest of the period and gets only the attempts that are left. Format
// in docs/lockout.md.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include "machine/machine.h"

namespace kelvor {

inline constexpr const char* kAttemptsFile = "C:\\KELVOR\\DENY.CNT";
constexpr int kAttemptsRecordLength = 84;
constexpr int kTerminalWidth = 40;
// Refusals older than this are forgotten, as a running Kelvor's screen
// saver gives the attempts back after at most five idle minutes.
constexpr Micros kRefusalsKept = 5 * 60 * kSecond;
// From a third refusal to the end of its dark period: the 6 s under the
// message, the alarm (about 29 s) and the 30 dark seconds. A dark period
// further ahead than this can only come from a clock set back, and is ignored.
constexpr Micros kLockoutBound = 65 * kSecond;

struct Attempts {
  std::string terminal;    // blank-padded to kTerminalWidth, as stored
  int refusals = 0;        // refusals in a row, 0 to 2
  Micros lastRefusal = 0;  // time of day; 0 for none
  Micros darkUntil = 0;    // time of day; 0 for none
};

// The terminal the login counts for: the back end's terminal (ttyname of
// the host's, KELVOR_TERMINAL for the sim back end), empty when it has none.
std::string loginTerminal(const Machine& m);

// The key a login counts its refusals under. Over SSH (`address` the
// client's, as remoteAddress gives it) the client's, so that reconnecting to
// another pts gives no fresh attempts and the next client on a reused one
// starts clean: "addr 203.0.113.9", an IPv6 client by its /64 network, as one
// host has any of its addresses ("addr 2001:db8:1:2::/64"). Without one, the
// terminal. Neither a terminal's name (a path, or empty) nor a companion's
// "uid N" reads like an address key.
std::string loginKey(std::string_view terminal, std::string_view address);

// One record: 84 bytes ending in CR LF.
std::string attemptsRecord(const Attempts& a);
// Nothing when the bytes are not such a record (wrong length, a field that
// does not read, a torn write).
std::optional<Attempts> parseAttemptsRecord(std::string_view record);

// What a record means at `now`: the refusals that still count, and the whole
// seconds of the dark period that are left (0 when there is none).
int refusalsInForce(const Attempts& a, Micros now);
int darkSecondsLeft(const Attempts& a, Micros now);

struct LoginState {
  int refusals = 0;
  int darkSeconds = 0;
};
// The state of `terminal` at the machine's time of day.
LoginState loginState(Machine& m, std::string_view terminal);
// Counts one refusal and answers the refusals in a row, this one included
// (1 to 3). The third marks the terminal dark until the end of its lockout
// and starts the count again.
int countRefusal(Machine& m, std::string_view terminal);
// The terminal stays dark for `seconds` from now.
void markDark(Machine& m, std::string_view terminal, int seconds);
// A success or the screen saver gives every attempt back.
void clearRefusals(Machine& m, std::string_view terminal);
// Changes the record of `terminal` (any key of up to 40 characters) under
// the file's exclusive lock, as the functions above do.
void changeAttempts(Machine& m, std::string_view terminal, const std::function<void(Attempts&)>& change);

}  // namespace kelvor
