// The ten payload files in a game directory, against the installer file's
// check table: which are patched, which hold other content, which are missing;
// and, for a failed install, why a file could not be created there.
#pragma once
#include <string>
#include <vector>

#include "installer_file.h"

namespace host {

enum class FileState { patched, other, missing };

struct GameFile {
    std::string dos_name;   // X:\PATH\NAME
    std::string host_path;  // "" when the name does not resolve
    FileState state;
};

// `dir` is X:\PATH. Without a check table no file counts as patched.
std::vector<GameFile> check_game_files(const std::string& dir, const InstallerFile& installer);

// Why `f` (not patched) cannot be created, as a sentence's end ("a directory
// of that name is in the way"), or "" when nothing in the way is seen.
std::string what_blocks(const GameFile& f);

// The game directory as the program's own search finds it, "" when none is found.
std::string search_game_directory();

}  // namespace host
