#include "executor/command_interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "system/files.h"

namespace kelvor {

namespace fs = std::filesystem;

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// The last component of a DOS name: what follows its drive and directories.
std::string_view filePart(std::string_view name) {
  size_t cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

struct Word {
  std::string text;
  size_t end = 0;  // offset just past the word in the line
};

std::vector<Word> words(std::string_view line) {
  std::vector<Word> out;
  Word cur;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (blank(c) && !quoted) {
      if (inWord) {
        cur.end = i;
        out.push_back(std::move(cur));
        cur = Word{};
      }
      inWord = false;
    } else {
      cur.text += c;
      inWord = true;
    }
  }
  if (inWord) {
    cur.end = line.size();
    out.push_back(std::move(cur));
  }
  return out;
}

// argv[0]: the name the program is known by. For a link, the name of what
// it links to, so that a COMMAND.COM linked to rbash starts restricted.
std::string programArg0(const fs::path& host) {
  std::error_code ec;
  if (fs::is_symlink(host, ec)) {
    fs::path target = fs::read_symlink(host, ec);
    if (!ec && !target.filename().empty()) return target.filename().string();
  }
  return host.filename().string();
}

// A program reached through a link (an administrator's link to a host
// program, C:\COMMAND.COM to a shell) is run from the descriptor it was
// found as, never by a name looked up again: the child, without the
// installation's group, may not be able to search the directory the link
// lies in, and the link's target is not to be chosen twice. Nothing for a
// plain file, which runs by its name (a script keeps its own name as $0).
std::shared_ptr<const Descriptor> linkedProgram(const ProgramFile& pf) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(pf.host, ec)) ? pf.program : nullptr;
}

bool isInterpreterName(std::string_view name, bool extensionOptional) {
  std::string f = upperCase(filePart(stripZero(name)));
  return f == "COMMAND.COM" || (extensionOptional && f == "COMMAND");
}

bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// Whether a program file found for a name is the command interpreter: the
// file COMMAND.COM of a drive's root or of its own directory, or a link
// (of links) that passes through a file of that name.
bool isInterpreterFile(const Machine& m, const fs::path& host) {
  fs::path p = host;
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
    if (upperCase(p.filename().string()) == "COMMAND.COM") return true;
    fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  if (upperCase(p.filename().string()) == "COMMAND.COM") return true;
  for (const auto& entry : fs::directory_iterator(host.parent_path(), ec))
    if (upperCase(entry.path().filename().string()) == "COMMAND.COM" && sameFile(entry.path(), host)) return true;
  for (char d = 'A'; d <= 'Z'; ++d) {
    if (!m.drives.mapped(d)) continue;
    Resolved r = resolveDos(m.drives, std::string{d, ':'} + "\\COMMAND.COM");
    if (r.exists && sameFile(r.host, host)) return true;
  }
  return false;
}

constexpr const char* kBadCommand = "Bad command or file name";

// The command interpreter `name` with a tail: "/C LINE" runs the line, any
// other tail the interactive shell.
ChildCommand interpreterCommand(const Machine& m, std::string_view name, std::string_view tail) {
  while (!tail.empty() && blank(tail.front())) tail.remove_prefix(1);
  if (tail.size() >= 2 && tail[0] == '/' && (tail[1] | 0x20) == 'c') return commandForLine(m, tail.substr(2));
  // The file the name leads to, else the system's own: a COMMAND.COM linked to
  // rbash is never passed over for an unrestricted shell.
  for (std::string_view n : {name, std::string_view("C:\\COMMAND.COM")}) {
    ProgramFile own = findProgram(m, n, true);
    if (own.error == 0 && ::access(own.host.c_str(), X_OK) == 0)
      return ChildCommand{own.host.string(), linkedProgram(own), {programArg0(own.host)}};
  }
  return ChildCommand{"/bin/sh", nullptr, {"sh", "-i"}};
}

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> out;
  for (Word& w : words(line)) out.push_back(std::move(w.text));
  return out;
}

std::vector<std::string> dosSearchPath(const Machine& m) {
  std::vector<std::string> dirs;
  auto it = m.env.find("PATH");
  if (it == m.env.end() || it->second.find('/') != std::string::npos) return dirs;
  std::string_view path = it->second;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(';', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view entry = path.substr(start, end - start);
    while (!entry.empty() && blank(entry.front())) entry.remove_prefix(1);
    while (!entry.empty() && blank(entry.back())) entry.remove_suffix(1);
    if (!entry.empty()) dirs.emplace_back(entry);
    start = end + 1;
  }
  return dirs;
}

ProgramFile findProgram(const Machine& m, std::string_view dosName, bool search) {
  std::string_view name = stripZero(dosName);
  if (name.empty()) return ProgramFile{{}, doserr::FileNotFound};
  std::string_view file = filePart(name);
  std::vector<std::string> names{std::string(name)};
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    for (const char* ext : {".COM", ".EXE", ".BAT"}) names.push_back(std::string(name) + ext);
  } else {
    std::string ext = upperCase(file.substr(dot));
    if (ext == ".COM" || ext == ".EXE" || ext == ".BAT")
      names.emplace_back(name.substr(0, name.size() - file.size() + dot));
  }
  std::vector<std::string> dirs{""};  // the current directory, or the directory the name gives
  bool bare = file.size() == name.size();
  if (bare && search)
    for (const std::string& d : dosSearchPath(m)) dirs.push_back(d.back() == '\\' ? d : d + "\\");

  int error = doserr::FileNotFound;
  for (size_t i = 0; i < dirs.size(); ++i) {
    for (const std::string& n : names) {
      Reached r = reachDos(m.drives, dirs[i] + n, O_PATH, Reach::Program);
      struct stat st {};
      if (r.file.valid() && ::fstat(r.file.get(), &st) == 0 && S_ISREG(st.st_mode))
        return ProgramFile{r.host, 0, std::make_shared<const Descriptor>(std::move(r.file))};
      // The name's own directory decides the error; the search path's do not.
      if (i == 0 && r.error != 0 && r.error != doserr::FileNotFound) error = r.error;
    }
  }
  return ProgramFile{{}, error};
}

// The command that runs a found program with its arguments, or its DOS error.
static ChildCommand programCommand(const ProgramFile& pf, std::vector<std::string> args) {
  ChildCommand c;
  if (pf.error) {
    c.error = pf.error;
    return c;
  }
  c.file = pf.host.string();
  c.program = linkedProgram(pf);
  std::error_code ec;
  if (c.program) {
    fs::path target = fs::canonical(pf.host, ec);
    if (!ec) c.file = target.string();
  }
  c.args.push_back(programArg0(pf.host));
  for (std::string& a : args) c.args.push_back(std::move(a));
  return c;
}

ChildCommand commandForLine(const Machine& m, std::string_view line) {
  std::vector<Word> w = words(line);
  if (w.empty()) {
    ChildCommand none;
    none.nothing = true;
    return none;
  }
  if (isInterpreterName(w[0].text, true)) return interpreterCommand(m, w[0].text, line.substr(w[0].end));
  ProgramFile pf = findProgram(m, w[0].text, true);
  if (pf.error) {
    ChildCommand bad;
    bad.nothing = true;
    bad.answer = kBadCommand;
    return bad;
  }
  if (isInterpreterFile(m, pf.host)) return interpreterCommand(m, w[0].text, line.substr(w[0].end));
  std::vector<std::string> args;
  for (size_t i = 1; i < w.size(); ++i) args.push_back(std::move(w[i].text));
  return programCommand(pf, std::move(args));
}

ChildCommand commandForProgram(const Machine& m, std::string_view programName, std::string_view tailText) {
  if (isInterpreterName(programName, false)) return interpreterCommand(m, programName, tailText);
  ProgramFile pf = findProgram(m, programName, false);
  if (pf.error == 0 && isInterpreterFile(m, pf.host)) return interpreterCommand(m, programName, tailText);
  return programCommand(pf, splitCommandLine(tailText));
}

fs::path currentHostDir(const Machine& m) {
  char d = m.drives.current;
  Resolved r = resolveDos(m.drives, std::string{d, ':'} + currentDirText(m.drives, d));
  if (r.exists) return r.host;
  if (m.drives.mapped(d)) return *m.drives.roots[d - 'A'];
  return "/";
}

}  // namespace kelvor
