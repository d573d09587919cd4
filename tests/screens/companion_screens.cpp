// companion-screens DIR: pictures of the companion programs' screens, drawn
// by their own code on the simulated machine with a fixed clock, so they are
// the same on every run. (Run for real from Kelvor, Kelvor's clock goes on
// ticking over them in real time, which no stored picture could match.) The
// calculator draws its box over Kelvor's main screen, as it does for real.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/run.h"
#include "companions/admin/full_screen.h"
#include "companions/calc/calc_screen.h"
#include "companions/mail/mail_start.h"
#include "companions/mail/mail_store.h"
#include "machine/machine.h"
#include "machine/sim/sim_backend.h"
#include "scenario/scenario_text.h"
#include "scenario/screen_svg.h"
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

// Writes the picture; a run that ended before its picture is a failure.
bool save(const fs::path& file, const std::string& svg) {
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

// Kelvor runs until it waits on its main screen; there the companion runs
// over that screen, as Kelvor starts it. When the companion waits for a key,
// a second passes, in which Kelvor's clock goes on ticking on row 2 as it
// does while a companion runs; then the screen is the picture.
bool overKelvor(const fs::path& file, const std::function<void(Machine&)>& companion) {
  Drive drive;
  SimBackend backend;
  backend.clock = fromDateTime(1991, 3, 14, 10, 15, 30);
  Machine m(backend);
  m.drives.roots['C' - 'A'] = drive.path;
  std::string svg;
  int waits = 0;
  backend.script = [&](Machine& machine) {
    ++waits;
    if (waits == 1) {
      companion(machine);
    } else if (waits == 2) {
      backend.target = backend.clock + kSecond;
    } else {
      svg = screenSvg(machine.video);
      throw Done{};
    }
  };
  try {
    runKelvor(m);
  } catch (const Done&) {
  }
  return save(file, svg);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: companion-screens DIR\n";
    return 2;
  }
  fs::path dir = argv[1];
  bool ok = true;
  ok &= overKelvor(dir / "calc.svg", [](Machine& m) {
    for (char c : std::string("12*7=")) m.pushKey(static_cast<KeyCode>(c));
    calc::runCalculatorBox(m, calc::calcLook(m));
  });
  ok &= overKelvor(dir / "mail.svg", [](Machine& m) {
    using namespace mail;
    sendMail(m, "John Smith", "Mary Jones", "Invoices for March", {"The invoices are ready.", "John"});
    MailSetting setting = mailSetting(m);
    auto maryOwnsEveryPassword = [](std::string_view) { return std::optional<std::string>("Mary Jones"); };
    Identity mary = identify(std::string_view("Mary Jones\0MARY", 15), setting.masterPassword, maryOwnsEveryPassword);
    runMailScreen(m, mary.reader, setting.look);
  });
  ok &= overKelvor(dir / "admin.svg", [](Machine& m) { admin::runFullScreen(m, "KELVOR"); });
  return ok ? 0 : 1;
}
