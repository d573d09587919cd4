// Runs Kelvor on the simulated machine from a scenario file: keys typed, time
// let pass, the screen and the files checked. See docs/scenarios.md.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kelvor {

struct ScenarioOptions {
  std::map<char, std::filesystem::path> drives;  // --drive L=DIR
  // Where the companion programs kelvor-admin, kelvor-calc and kelvor-mail
  // are (the `companion` command); the runner's own directory by default.
  std::filesystem::path companionDir;
  // Where `picture` lines write (--pictures DIR); the working directory by default.
  std::filesystem::path pictureDir;
};

// 0 when every check held, 1 when one failed, 2 for a malformed file.
int runScenario(const std::filesystem::path& file, const ScenarioOptions& options);

}  // namespace kelvor
