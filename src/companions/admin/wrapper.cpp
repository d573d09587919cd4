/*
 * Turns a host program and its arguments into a small sh script and places that script on a DOS
 * drive. The first four public functions work on text, apart from a stat of the program, and
 * writeWrapper then takes the finished name and script to the drive. It walks the directory level
 * by level, creates what is missing, and either places a new file or accepts one that already
 * holds the same text. What cannot be done ends in an AdminError that carries the reason.
 */
#include "companions/admin/wrapper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "companions/admin/store.h"
#include "system/drive_files.h"

namespace kelvor::admin {

namespace {

// Between single quotes sh gives no character a special meaning, so only the quote itself needs
// care: it closes the string, adds an escaped quote and opens the string again. The word it's
// becomes 'it'\''s'.
std::string shQuoted(std::string_view s) {
  std::string out = "'";
  for (char ch : s) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

std::string reason(const Reached& r) {
  if (!r.refused.empty()) return r.refused;
  if (r.sysError) return std::strerror(r.sysError);
  return r.error == doserr::InvalidDrive ? "no such drive" : "no such directory";
}

}  // namespace

std::vector<std::string> argumentWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char ch : text) {
    if (quote) {
      if (ch == quote) quote = 0;
      else word += ch;
    } else if (ch == '\'' || ch == '"') {
      // Opening a quote already counts as being in a word, so "" yields an empty argument. A quote
      // may also begin inside a word: a"b c"d is the one word ab cd.
      quote = ch, inWord = true;
    } else if (ch == ' ' || ch == '\t') {
      if (inWord) words.push_back(word);
      word.clear(), inWord = false;
    } else {
      word += ch, inWord = true;
    }
  }
  if (quote) throw AdminError{2, "--args has a quote that is not closed"};
  if (inWord) words.push_back(word);
  return words;
}

std::string wrapperScript(const std::string& program, const std::vector<std::string>& args) {
  std::string line = "exec " + shQuoted(program);
  for (const std::string& a : args) line += " " + shQuoted(a);
  return "#!/bin/sh\n" + line + " \"$@\"\n";
}

std::string wrapperName(const std::string& program) {
  // Without a slash find_last_of answers npos, and npos + 1 wraps to 0, so the whole text is taken
  // as the file name.
  std::string base = program.substr(program.find_last_of('/') + 1), name;
  for (char ch : base) {
    if (name.size() == 8) break;
    // Other characters are skipped and the first dot ends the name: "my tool.v2" gives MYTOOL.BAT.
    // A name that starts with a dot leaves nothing and becomes PROGRAM.BAT.
    if (ch >= 'a' && ch <= 'z') name += static_cast<char>(ch - 'a' + 'A');
    else if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_') name += ch;
    else if (ch == '.') break;
  }
  return (name.empty() ? "PROGRAM" : name) + ".BAT";
}

std::string hostProgramProblem(const std::string& program) {
  if (program.empty() || program[0] != '/')
    return "--run needs the absolute path of a program, like /usr/bin/nano, not \"" + program + "\"";
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0) return "cannot find " + program + ": " + std::strerror(errno);
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0) return program + " is no executable file";
  return "";
}

void writeWrapper(const Drives& d, const std::string& dosDir, const std::string& name, const std::string& script) {
  // Each level of the directory in the one held before it.
  for (size_t end = dosDir.find('\\', 3); end != std::string::npos; end = dosDir.find('\\', end + 1)) {
    std::string level = dosDir.substr(0, end);
    Reached r = reachDos(d, level, O_PATH | O_DIRECTORY);
    if (r.error == doserr::FileNotFound && r.dir.valid()) {
      // EEXIST means that the directory appeared in the meantime. That is no failure, because the
      // level is reached again below and tested like one that was there before.
      if (makeProgramDirectoryIn(r.dir.get(), r.name) != 0 && errno != EEXIST)
        throw AdminError{1, "cannot make " + level + ": " + std::strerror(errno)};
      forgetListing(d, r.host);
      r = reachDos(d, level, O_PATH | O_DIRECTORY);
    }
    if (r.error != 0 || !r.file.valid()) throw AdminError{1, "cannot reach " + level + ": " + reason(r)};
    // Whoever may write there could swap the script for another.
    struct stat st {};
    if (::fstat(r.file.get(), &st) != 0 || (st.st_mode & S_IWOTH) != 0)
      throw AdminError{1, "others may write " + level + ": no place for a program of the menu"};
  }
  std::string path = dosDir + name;
  // O_NONBLOCK keeps the open from waiting for a writer if the name belongs to a FIFO; the test
  // for a regular file further down then refuses it.
  Reached there = reachDos(d, path, O_RDONLY | O_NONBLOCK);
  if (there.error == doserr::FileNotFound && there.dir.valid()) {
    if (placeProgramIn(there.dir.get(), there.name, script)) {
      forgetListing(d, there.host);
      return;
    }
    if (errno != EEXIST) throw AdminError{1, "cannot write " + path + ": " + std::strerror(errno)};
    there = reachDos(d, path, O_RDONLY | O_NONBLOCK);  // made meanwhile: looked at below
  }
  if (there.error != 0 || !there.file.valid()) throw AdminError{1, "cannot reach " + path + ": " + reason(there)};
  struct stat st {};
  std::string text;
  // Only the identical text passes, so repeating the same command succeeds without writing the
  // file again.
  if (::fstat(there.file.get(), &st) != 0 || !S_ISREG(st.st_mode) || !readAll(there.file.get(), text) || text != script)
    throw AdminError{1, path + " is there already and runs something else; remove it or choose --program"};
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    throw AdminError{1, path + " is there already, and others may change it; remove it or choose --program"};
}

}  // namespace kelvor::admin
