// companion-screens DIR: pictures of the companion programs' screens, drawn
// by their own code on the simulated machine with a fixed clock, so they are
// the same on every run. (Run for real from Kelvor, Kelvor's clock goes on
// ticking over them in real time, which no stored picture could match.)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/scenario_text.h"
#include "app/screen_svg.h"
#include "companions/admin/full_screen.h"
#include "companions/calc/calc_screen.h"
#include "companions/mail/mail_start.h"
#include "companions/mail/mail_store.h"
#include "machine/machine.h"
#include "machine/sim/sim_backend.h"
#include "session/password.h"
#include "system/files.h"

namespace fs = std::filesystem;
using namespace kelvor;

namespace {

struct Done {};

// A drive C with the default installation (master password KELVOR), two
// users and one message.
struct Drive {
  Drive() {
    std::random_device rd;
    path = fs::temp_directory_path() / ("kelvor-companion-screens-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path / "KELVOR");
    auto items = defaultConfigItems();
    for (auto& [name, value] : items)
      if (name == "masterPassword") value = "KELVOR";
    write("KELVOR/KELVOR.CNF", configFileText(items));
    write("KELVOR/DATES.LOG", "03-14-1991\r\n03-14-1991\r\n");
    auto user = [](const char* pw, char level, const char* name) {
      return scramblePassword(field(pw, 8)) + level + field(name, 25) + field("", 10);
    };
    write("KELVOR/USER.LOG", user("CHIEF", '9', "Mary Jones") + user("CLERK", '3', "John Smith"));
  }
  ~Drive() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  void write(const std::string& rel, const std::string& bytes) const {
    std::ofstream(path / rel, std::ios::binary) << bytes;
  }
  fs::path path;
};

// Runs `program` on a fresh machine; the first time it waits for a key that
// it has not been given, the screen goes to `file` and the run ends there.
bool picture(const fs::path& file, const std::function<void(Machine&)>& program) {
  Drive drive;
  SimBackend backend;
  backend.clock = fromDateTime(1991, 3, 14, 10, 15, 30);
  Machine m(backend);
  m.drives.roots['C' - 'A'] = drive.path;
  std::string svg;
  backend.script = [&svg](Machine& machine) {
    svg = screenSvg(machine.video);
    throw Done{};
  };
  try {
    program(m);
  } catch (const Done&) {
  }
  if (svg.empty()) {
    std::cerr << file << ": the program ended before it waited for a key\n";
    return false;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << svg;
  out.close();
  if (!out) std::cerr << file << ": cannot write\n";
  return static_cast<bool>(out);
}

std::vector<KeyCode> typed(const std::string& text) { return std::vector<KeyCode>(text.begin(), text.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: companion-screens DIR\n";
    return 2;
  }
  fs::path dir = argv[1];
  bool ok = true;
  ok &= picture(dir / "calc.svg", [](Machine& m) {
    for (KeyCode k : typed("12*7=")) m.pushKey(k);
    runCalculatorBox(m, calcLook(m));
  });
  ok &= picture(dir / "mail.svg", [](Machine& m) {
    sendMail(m, "John Smith", "Mary Jones", "Invoices for March", {"The invoices are ready.", "John"});
    MailSetting setting = mailSetting(m);
    runMailScreen(m, identify("Mary Jones", setting.masterPassword, userNames(m)).reader, setting.look);
  });
  ok &= picture(dir / "admin.svg", [](Machine& m) { admin::runFullScreen(m, "KELVOR"); });
  return ok ? 0 : 1;
}
