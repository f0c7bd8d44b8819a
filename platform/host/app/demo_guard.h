// The demo installer carries stand-in files, not the patch: it may fill a
// game directory that lacks every one of its files (a fresh copy of the demo
// drive), but it never replaces a file of a game.
#pragma once
#include <string>

#include "installer_file.h"

namespace host {

// With a demo installer: ends the run (EXIT_DEMO_REFUSED) when `dir`, where
// the copy is about to start, already holds any of the ten targets, before
// anything is written there. Does nothing for any other installer.
void refuse_demo_over_files(const InstallerFile& installer, const std::string& dir);

// The game directory (X:\PATH) that the guard refused, "" when none was.
const std::string& demo_refused_dir();

}  // namespace host
