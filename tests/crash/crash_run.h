// Whole unattended runs of build/3dfxwrec for the crash test: the game
// directory of a scenario, the run whose changes are recorded, and the two
// runs that must settle a state that a power cut left.
#pragma once
#include <map>
#include <string>

#include "host_trace.h"
#include "run_launcher.h"

namespace crash {

constexpr const char* GAME = "C/Games/Wreck";  // below the root of a laid-out drive

struct Scenario {
    const char* name;
    bool old_files;             // older copies of the ten files, each its own case, mode and owner
    bool no_noreplace_renames;  // the file system refuses renameat2(RENAME_NOREPLACE)
    const char* refuse_rename;  // a host name whose placing the file system refuses, or null
};

// The installer file that the runs use: the build's, without the demo mark.
const std::string& plain_installer();

// Lays out a scenario below the empty folder `root`: the installer file, drive
// C with the game directory and files of the user's beside and inside it.
void lay_out(const Scenario& s, const std::string& root);

enum class RunKind {
    full,    // an install
    settle,  // stopped by a file-size limit at the first new file, so that
             // it only settles what it found (and undoes its own start)
    record,  // an install whose changes go to the record at `log`
};
LauncherResult run_installer(const Scenario& s, const std::string& root, RunKind kind,
                             const std::string& log = "");

// What the state must become: the game directory as before the run, or as a
// whole run leaves it, and everything outside it as it was.
struct Expected {
    std::map<std::string, std::string> old_game, new_game, outside;
};

// Lays out `state` in a fresh folder and runs the installer on it twice: a
// settling run, after which the game directory must be all old or all new
// with no own names left, then a whole install. "" when both are right, else
// the kind of fault ("blocked", "mixed", "leftover", "metadata", "outside",
// "not installed"), a colon, and what was found.
std::string check_state(const Scenario& s, const Tree& state, const Expected& e);

// What is wrong with the game directory listing `got`: "" when it is all old
// or all new, else a fault as check_state gives.
std::string game_fault(const std::map<std::string, std::string>& got, const Expected& e);

// Whether a whole run kept the host name's case, mode and owner of each file
// it replaced: "" when it did, else a "metadata" fault as check_state gives.
std::string replaced_fault(const Expected& e);

// The kind of a check_state message: the part before its colon.
std::string fault_kind(const std::string& message);

}  // namespace crash
