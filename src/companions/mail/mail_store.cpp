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
#include "session/user_file.h"
#include "system/files.h"

namespace kelvor {

namespace {

constexpr const char* kCounterFile = "NEXT.NUM";

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  ~Fd() {
    if (fd >= 0) ::close(fd);  // closing drops the lock too
  }
};

std::string hostPath(Machine& m, const std::string& dosName) { return resolveDos(m.drives, dosName).host.string(); }

bool readAll(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

// Opens and locks the index. A writer that deletes renames a new index over
// the old one, so a lock won on a file that has just lost its name is no
// lock at all: then open the name again. No file (and not `create`) gives -1.
Fd lockIndex(const std::string& path, bool exclusive, bool create) {
  for (;;) {
    Fd f(create ? openCreating(path, O_RDWR | O_CLOEXEC) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) return f;
    while (::flock(f.fd, exclusive ? LOCK_EX : LOCK_SH) != 0)
      if (errno != EINTR) return Fd();
    struct stat held {}, named {};
    if (::fstat(f.fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev)
      return f;
  }
}

// Writes a whole file under a new name and renames it into place.
bool replaceFile(const std::string& path, std::string_view data) {
  std::string tmp = path + ".new" + std::to_string(::getpid());
  {
    Fd f(openCreating(tmp, O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (f.fd < 0) return false;
    if (!writeAll(f.fd, data, 0) || ::fsync(f.fd) != 0) {
      ::unlink(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Message files are named by a counter that never goes back, so a reader
// holding an old copy of the index can never open another message under a
// deleted one's name.
bool validFileName(std::string_view name) {
  return name.size() == 8 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string messagePath(const std::string& dir, std::string_view name) { return dir + "/" + std::string(name) + ".MSG"; }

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
  Fd f = lockIndex(hostPath(m, kMailIndexFile), false, false);
  std::string data;
  if (f.fd < 0 || !readAll(f.fd, data)) return {};
  return parseMailIndex(data);
}

std::string sendMail(Machine& m, const std::string& sender, const std::string& recipient,
                     const std::string& subject, const std::vector<std::string>& lines) {
  Resolved home = resolveDos(m.drives, "C:\\KELVOR");
  if (!home.exists) return "The directory C:\\KELVOR is missing.";
  Resolved dirName = resolveDos(m.drives, kMailDirectory);
  std::string dir = dirName.host.string();
  if (!dirName.exists && makeDirectory(dir) != 0 && errno != EEXIST)
    return "The mail directory cannot be made: " + errorText(errno);

  std::string indexPath = hostPath(m, kMailIndexFile);
  Fd index = lockIndex(indexPath, true, true);
  if (index.fd < 0) return "The mail index cannot be opened: " + errorText(errno);

  // The counter file is read and written under the index's lock.
  std::string counterPath = dir + "/" + kCounterFile;
  long long number = 1;
  if (FILE* c = std::fopen(counterPath.c_str(), "r")) {
    if (std::fscanf(c, "%lld", &number) != 1 || number < 1) number = 1;
    std::fclose(c);
  }
  if (number > 99'999'999) number = 1;  // a damaged counter: the scan below finds a free name
  struct stat st {};
  while (::stat(messagePath(dir, fileName(number)).c_str(), &st) == 0) ++number;
  if (number > 99'999'999) return "The mail directory is full.";
  std::string name = fileName(number);

  DateTime now = m.dateTime();
  MailRecord r{recipient, sender, dosDate(now), dosTime(now), name};
  std::string record = formatMailRecord(r);
  if (!replaceFile(messagePath(dir, name), messageText(record, subject, lines)))
    return "The message cannot be written: " + errorText(errno);

  if (::fstat(index.fd, &st) != 0) return "The mail index cannot be read: " + errorText(errno);
  // A piece of a record left at the end by a write that never finished is overwritten.
  off_t at = st.st_size / kMailRecordLength * kMailRecordLength;
  if (!writeAll(index.fd, record, at)) {
    int e = errno;
    if (::ftruncate(index.fd, at) != 0) {
      // the piece stays; readers skip it
    }
    ::unlink(messagePath(dir, name).c_str());
    return "The mail index cannot be written: " + errorText(e);
  }
  replaceFile(counterPath, std::to_string(number + 1) + "\r\n");
  return "";
}

std::optional<MailMessage> readMessage(Machine& m, const MailRecord& r) {
  if (!validFileName(r.file)) return std::nullopt;
  std::string path = messagePath(hostPath(m, kMailDirectory), r.file);
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string data;
  if (f.fd < 0 || !readAll(f.fd, data)) return std::nullopt;
  // The file repeats its record: a file that does not is not this message.
  if (data.compare(0, kMailRecordLength, formatMailRecord(r)) != 0) return std::nullopt;
  std::vector<std::string> lines = splitLines(std::string_view(data).substr(kMailRecordLength));
  if (!lines.empty() && lines[0].empty()) lines.erase(lines.begin());  // the record's line end
  MailMessage msg{r, lines.empty() ? "" : lines[0], {}};
  if (lines.size() > 1) msg.lines.assign(lines.begin() + 1, lines.end());
  return msg;
}

bool deleteMail(Machine& m, const MailRecord& r) {
  std::string indexPath = hostPath(m, kMailIndexFile);
  Fd index = lockIndex(indexPath, true, false);
  std::string data;
  if (index.fd < 0 || !readAll(index.fd, data)) return false;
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
  if (!found || !replaceFile(indexPath, kept)) return false;
  if (validFileName(r.file)) ::unlink(messagePath(hostPath(m, kMailDirectory), r.file).c_str());
  return true;
}

}  // namespace kelvor
