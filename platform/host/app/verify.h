// --verify: is the game patched? Reads the game directory, writes nothing.
#pragma once
#include <optional>

#include "installer_file.h"
#include "unattended.h"

namespace host {

// With the drives mapped: finds the game directory as the program's search
// does (or takes `target`), prints one line a payload file, then a summary
// and what an earlier run's journal there leaves to the next run, and returns
// EXIT_VERIFIED when all ten are patched, EXIT_NOT_PATCHED otherwise.
// With `json`, one object instead of the lines (as print_outcome, with
// "files" of {"name","host","state"}, "journal" and "notes").
int run_verify(const std::optional<Target>& target, const InstallerFile& installer, bool json);

}  // namespace host
