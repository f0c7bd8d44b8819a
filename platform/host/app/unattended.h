// Unattended installs: the launcher plays the keys that a user would press,
// through the program's own screens, on a front-end of virtual time that
// waits for each screen to be ready for input before it types.
#pragma once
#include <optional>
#include <string>

namespace host {

// Exit codes of an unattended run, one for each way it can end. 1 (the
// self-check failed) is the program's own; the launcher's own codes (2 to 5,
// 128 + signal) keep their meaning.
constexpr int EXIT_INSTALLED = 0;
constexpr int EXIT_SELF_CHECK_FAILED = 1;
constexpr int EXIT_NOT_FOUND = 10;          // no game directory: nothing installed
constexpr int EXIT_CREATE_ERROR = 11;       // result 3, a target file could not be created
constexpr int EXIT_UNPACK_ERROR = 12;       // result 2, reading or writing the files failed
constexpr int EXIT_NO_INSTALLER = 13;       // result 1, the installer file could not be opened
constexpr int EXIT_UNEXPECTED_RESULT = 14;  // any other result code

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

// After the program's main returned `program_code`: writes the one line that
// says how the run ended on standard output and returns the exit code.
int unattended_finish(int program_code);
// The same for a run that the model ended (RunAborted): the code stays.
void unattended_stopped();

}  // namespace host
