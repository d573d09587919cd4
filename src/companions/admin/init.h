// A fresh drive C: the KELVOR directory with its files and the companion
// programs, and with the demonstration a few users and a menu of real programs.
#pragma once
#include <filesystem>
#include <vector>
#include "menu/catalogue_writer.h"
#include "session/kelvor.h"
#include "session/user_records.h"

namespace kelvor::admin {

// Mode 0 (no login), readable colours, no event, program runs logged.
Config defaultConfig();
// Logins (mode 2) with the master password KELVOR, mail on.
Config demoConfig();
std::vector<UserRecord> demoUsers();
Catalogue demoCatalogue();

// The script that stands for a companion program in C:\KELVOR: it runs the
// binary by its absolute path with the arguments it was given.
std::string companionScript(const std::filesystem::path& binary);

// Makes the installation on the drive C of `m` (its host directory is made
// when missing). `binDir` holds kelvor-admin, kelvor-calc and kelvor-mail.
// Throws AdminError when the drive holds an installation already.
// With `group` (the group mode) C:\KELVOR and its files belong to that group,
// 2770 and 0660, and the companion programs are symbolic links to the
// binaries, which are then installed set-group-ID to the group.
void initInstallation(Machine& m, const std::filesystem::path& binDir, bool demo, const std::string& group = "");

}  // namespace kelvor::admin
