#include "companions/mail/mail_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/date_text.h"
#include "machine/dos_error.h"
#include "session/user_file.h"
#include "system/drive_files.h"
#include "system/files.h"

namespace kelvor::mail {

namespace {

constexpr const char* kCounterFile = "NEXT.NUM";

// The mail files are reached through C:\KELVOR by descriptors alone. One
// that cannot be reached other than by being absent (a link where the mail
// directory should be, a link that dangles, a file in its place) ends the
// program with the reason, rather than lead anywhere else.
[[noreturn]] void unreachable(const char* what, const Reached& r) {
  int e = r.sysError ? dosErrorOf(r.sysError) : r.error;
  throw ProgramExit{1, std::string("The mail ") + what +
                           " cannot be reached: " + (r.refused.empty() ? dosMessage(e) : r.refused) + "."};
}

// The mail directory, held; nothing when there is none yet.
Reached mailDirectory(Machine& m) {
  Reached dir = openDriveFile(m.drives, kMailDirectory, O_PATH | O_DIRECTORY);
  if (!dir.file.valid() && dir.error != doserr::FileNotFound) unreachable("directory", dir);
  return dir;
}

// Opens and locks the index (lockDriveFile). No index (and not `create`)
// gives no descriptor.
Reached lockIndex(Machine& m, bool exclusive, bool create) {
  Reached index = lockDriveFile(m.drives, kMailIndexFile, create ? O_RDWR | O_CREAT : O_RDONLY, exclusive);
  if (!index.file.valid() && (create || index.error != doserr::FileNotFound)) unreachable("index", index);
  return index;
}

// Message files are named by a counter that never goes back, so a reader
// holding an old copy of the index can never open another message under a
// deleted one's name.
bool validFileName(std::string_view name) {
  return name.size() == 8 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string messageName(std::string_view name) { return std::string(name) + ".MSG"; }

std::string messageText(const std::string& record, const std::string& subject, const std::vector<std::string>& lines) {
  std::string text = record + "\r\n" + subject + "\r\n";
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

std::vector<std::string> splitLines(std::string_view data) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

std::string fileName(long long number) {
  char b[24];
  std::snprintf(b, sizeof b, "%08lld", number);
  return b;
}

std::string errorText(int e) { return std::strerror(e); }

}  // namespace

std::vector<std::string> userNames(Machine& m) {
  std::vector<std::string> names;
  if (fileLength(m, kUserFile) < 0) return names;
  std::string data = readWholeFile(m, kUserFile);
  size_t count = (data.size() + kUserRecordLength / 2) / kUserRecordLength;
  data.resize(count * kUserRecordLength, ' ');
  for (size_t n = 0; n < count; ++n) {
    std::string name = trimRight(std::string_view(data).substr(n * kUserRecordLength + 9, 25));
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::optional<std::string> passwordOwner(Machine& m, std::string_view password) {
  if (fileLength(m, kUserFile) < 0) return std::nullopt;
  std::optional<UserMatch> u = findUser(m, password);
  if (!u) return std::nullopt;
  return u->name;
}

std::vector<MailRecord> readMailIndex(Machine& m) {
  Reached index = lockIndex(m, false, false);
  std::string data;
  if (!index.file.valid() || !readAll(index.file.get(), data)) return {};
  return parseMailIndex(data);
}

std::string sendMail(Machine& m, const std::string& sender, const std::string& recipient, const std::string& subject,
                     const std::vector<std::string>& lines) {
  Reached home = openDriveFile(m.drives, "C:\\KELVOR", O_PATH | O_DIRECTORY);
  if (!home.file.valid()) {
    if (!home.refused.empty()) return home.refused;
    return home.error == doserr::FileNotFound ? "The directory C:\\KELVOR is missing."
                                              : "The directory C:\\KELVOR cannot be reached.";
  }
  Reached dir = openDriveFile(m.drives, kMailDirectory, O_PATH | O_DIRECTORY);
  if (!dir.file.valid() && dir.error == doserr::FileNotFound) {
    if (makeDirectoryIn(dir.dir.get(), dir.name) != 0 && errno != EEXIST)
      return "The mail directory cannot be made: " + errorText(errno);
    forgetListing(m.drives, dir.host);
    dir = openDriveFile(m.drives, kMailDirectory, O_PATH | O_DIRECTORY);
  }
  if (!dir.file.valid()) return "The mail directory cannot be reached: " + dosMessage(dir.error) + ".";
  const int mailDir = dir.file.get();

  Reached index = lockDriveFile(m.drives, kMailIndexFile, O_RDWR | O_CREAT, true);
  if (!index.file.valid())
    return "The mail index cannot be opened: " + (index.sysError ? errorText(index.sysError) : dosMessage(index.error));

  // The counter file is read and written under the index's lock.
  long long number = 1;
  int counter = ::openat(mailDir, kCounterFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (counter >= 0) {
    std::string text;
    if (!readAll(counter, text) || std::sscanf(text.c_str(), "%lld", &number) != 1 || number < 1) number = 1;
    ::close(counter);
  }
  if (number > 99'999'999) number = 1;  // a damaged counter: the scan below finds a free name
  struct stat st {};
  while (::fstatat(mailDir, messageName(fileName(number)).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) ++number;
  if (number > 99'999'999) return "The mail directory is full.";
  std::string name = fileName(number);

  DateTime now = m.dateTime();
  MailRecord r{recipient, sender, dosDate(now), dosTime(now), name};
  std::string record = formatMailRecord(r);
  if (!replaceIn(mailDir, messageName(name), messageText(record, subject, lines)))
    return "The message cannot be written: " + errorText(errno);

  const int fd = index.file.get();
  if (::fstat(fd, &st) != 0) return "The mail index cannot be read: " + errorText(errno);
  // A piece of a record left at the end by a write that never finished is overwritten.
  if (!appendLocked(fd, record, Rounding::Down)) {
    int e = errno;
    if (::ftruncate(fd, st.st_size / kMailRecordLength * kMailRecordLength) != 0) {
      // the piece stays; readers skip it
    }
    ::unlinkat(mailDir, messageName(name).c_str(), 0);
    return "The mail index cannot be written: " + errorText(e);
  }
  replaceIn(mailDir, kCounterFile, std::to_string(number + 1) + "\r\n");
  return "";
}

std::optional<MailMessage> readMessage(Machine& m, const MailRecord& r) {
  if (!validFileName(r.file)) return std::nullopt;
  Reached dir = mailDirectory(m);
  if (!dir.file.valid()) return std::nullopt;
  Descriptor f(::openat(dir.file.get(), messageName(r.file).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  std::string data;
  if (!f.valid() || !readAll(f.get(), data)) return std::nullopt;
  // The file repeats its record: a file that does not is not this message.
  if (data.compare(0, kMailRecordLength, formatMailRecord(r)) != 0) return std::nullopt;
  std::vector<std::string> lines = splitLines(std::string_view(data).substr(kMailRecordLength));
  if (!lines.empty() && lines[0].empty()) lines.erase(lines.begin());  // the record's line end
  MailMessage msg{r, lines.empty() ? "" : lines[0], {}};
  if (lines.size() > 1) msg.lines.assign(lines.begin() + 1, lines.end());
  return msg;
}

bool deleteMail(Machine& m, const MailRecord& r) {
  Reached dir = mailDirectory(m);
  Reached index = lockIndex(m, true, false);
  std::string data;
  if (!index.file.valid() || !readAll(index.file.get(), data)) return false;
  std::string target = formatMailRecord(r), kept;
  bool found = false;
  for (size_t at = 0; at + kMailRecordLength <= data.size(); at += kMailRecordLength) {
    std::string_view rec = std::string_view(data).substr(at, kMailRecordLength);
    if (rec == target) {
      found = true;
    } else {
      kept.append(rec);
    }
  }
  if (!found || !replaceIn(index.dir.get(), index.name, kept)) return false;
  if (validFileName(r.file) && dir.file.valid()) ::unlinkat(dir.file.get(), messageName(r.file).c_str(), 0);
  return true;
}

}  // namespace kelvor::mail
