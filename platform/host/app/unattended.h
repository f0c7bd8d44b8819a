// Unattended installs: the launcher plays the keys that a user would press,
// through the program's own screens, on a front-end of virtual time that
// waits for each screen to be ready for input before it types.
#pragma once
#include <optional>
#include <string>

#include "exit_codes.h"
#include "installer_file.h"
#include "stop_settle.h"

namespace host {

// The game directory that --target names: a drive letter (upper case) and the
// path below its root as the path editor stores it (upper case, no backslash
// at either end); `typed` is what is typed into the path editor.
struct Target {
    char drive;
    std::string typed;
    std::string path;
};

// Reads --target's X:\DIR\SUB. False, with a sentence saying why, when the
// drive editor or the path editor could not take it as written.
bool parse_target(const std::string& text, Target* out, std::string* error);

// Makes the unattended driver the front-end, at time 0.
void use_unattended(const std::optional<Target>& target);

// After the program's main returned `program_code`: prints the outcome (one
// line, or with `json` one JSON object) and returns the exit code. The line
// names the game directory with its host folder and, after an error, the file
// that stopped the copy.
int unattended_finish(int program_code, const InstallerFile& installer, bool json);
// The same for a run that the model ended (RunAborted), once its copy is
// settled: the code stays, and the line says what the game directory holds.
void unattended_stopped(int exit_code, const InstallerFile& installer, bool json,
                        const SettleReport& settled);

}  // namespace host
