// The ten payload files in a game directory, against the installer file's
// check table: which are patched, which hold other content, which are missing;
// and what stops an install there before it writes anything.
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

// Why the check that a copy makes before it writes stopped at `dos_name`
// (install_why.file), asked of the drive service that the check asked, as a
// sentence to add to a line: " It could not create NAME: a directory of that
// name is in the way.", or for a missing folder " It could not create its
// files in NAME: ..."
std::string blocked_sentence(const std::string& dos_name);

// " The disk is too full: drive C: lacks N bytes ...": `lacked` bytes that
// drive `drive` (X:) lacks for the copy, install_why.lacked.
std::string room_sentence(const std::string& drive, uint32_t lacked);

// What would stop an install into `dir` (X:\PATH) before it writes anything,
// by the checks that the install makes itself, in its order: the targets and
// the drive's room (install_blocker), then a read-only drive, which refuses the first file
// the install creates. The sentence is the one the run's outcome line gives
// (" It could not create NAME: CAUSE."); "" when nothing would stop it.
std::string install_would_stop(const std::string& dir);

// The game directory as the program's own search finds it, "" when none is found.
std::string search_game_directory();

// What the search looks for, from the program's own tables, in words:
// "It looks on each of them in \games\wreck, ... and \progra~1\quorva~1\wrecko~1
// for a folder that holds the folders DATA, ... and DATA\64X48X8\FONTS."
std::string search_sentence();

// Why `dir` (X:\PATH) is not the game's directory, by the test the program
// makes (its first missing folder of `directories`), as a sentence that says
// what to do: "D:\PATCH has no folder DATA\RACES; ..."
std::string not_the_game_sentence(const std::string& dir);

}  // namespace host
