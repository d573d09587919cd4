// What a running Kelvor shows of itself to the administrator: its state and
// its screen in C:\KELVOR\KELVOR.SES (slot n: KELVORn.SES), and the request
// that ends its session in KELVOR.REQ (KELVORn.REQ). Both are text lines
// "key=value"; the state file ends with the 4000 bytes of the screen's cells
// and a checksum, since it is rewritten in place while others read it.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include "machine/video.h"

namespace kelvor {

inline constexpr std::string_view kLiveFile = "C:\\KELVOR\\KELVOR.SES";
inline constexpr std::string_view kRequestFile = "C:\\KELVOR\\KELVOR.REQ";
// The longest message a logoff request carries: one row of the message box.
constexpr size_t kLogoffMessageWidth = 60;

struct LiveState {
  std::string id;  // 16 hex digits, new for every run of Kelvor
  long pid = 0;
  std::string started;   // mm-dd-yyyy hh:mm:ss, as every time below
  std::string terminal;  // /dev/pts/3, or empty
  std::string remote;    // the SSH client's address, or empty
  std::string state;     // "password screen", "saver", "main screen", "menu", ...
  std::string since;     // when that state began
  std::string user;      // empty without a session
  std::string level;
  std::string login;    // the session's login
  std::string menu;     // the menu path: one digit per open level
  std::string program;  // the program running, or empty
  std::string programSince;
  int cursorRow = 0, cursorCol = 0, cursorStart = 6, cursorEnd = 7;
};

struct LiveRecord {
  LiveState state;
  Page screen{};
};

// The file's bytes. Control characters in a value become '?'.
std::string liveFileBytes(const LiveState& s, const Page& screen);
// The record, when the bytes are a whole one (its checksum right): a reader
// that met a rewrite half done reads again. Bytes after the record are left
// over from a longer one and do not count.
std::optional<LiveRecord> parseLiveFile(std::string_view bytes);

struct LogoffRequest {
  std::string id;       // the state file's id of the Kelvor meant
  std::string message;  // printable ASCII, at most kLogoffMessageWidth
};

std::string logoffRequestBytes(const LogoffRequest& r);
std::optional<LogoffRequest> parseLogoffRequest(std::string_view bytes);
// The message as a request carries it: printable ASCII ('?' for the rest), cut to its width.
std::string logoffMessageText(std::string_view text);

// Seconds from one "mm-dd-yyyy hh:mm:ss" to another; nothing when either is no such time.
std::optional<long long> secondsBetween(std::string_view from, std::string_view to);

}  // namespace kelvor
