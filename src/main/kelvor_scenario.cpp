// kelvor-scenario [--drive L=DIR]... [--pictures DIR] FILE
#include <cstring>
#include <filesystem>
#include <iostream>

#include "scenario/scenario.h"

// Bad arguments end with code 2 before any scenario runs; otherwise the exit code is the
// scenario's result. Options and the file name may come in any order, but a second file name is
// refused.
int main(int argc, char** argv) {
  kelvor::ScenarioOptions options;
  std::error_code ec;
  // If the link cannot be read, the error code overload returns an empty path instead of throwing,
  // and the directory stays empty.
  options.companionDir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--drive") == 0 && i + 1 < argc) {
      std::string d = argv[++i];
      if (d.size() < 3 || d[1] != '=' || !std::isalpha(static_cast<unsigned char>(d[0]))) {
        std::cerr << "--drive L=DIR\n";
        return 2;
      }
      options.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(d[0])))] = d.substr(2);
    } else if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc) {
      options.pictureDir = argv[++i];
    } else if (!file) {
      file = argv[i];
    } else {
      std::cerr << "usage: kelvor-scenario [--drive L=DIR]... [--pictures DIR] FILE\n";
      return 2;
    }
  }
  if (!file) {
    std::cerr << "usage: kelvor-scenario [--drive L=DIR]... [--pictures DIR] FILE\n";
    return 2;
  }
  return kelvor::runScenario(file, options);
}
