// Running random sessions: each in a child process of its own (a fresh
// program, a crash or a sanitizer report ends only that session), on its own
// copy of its layout, checked afterwards.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "session_gen.h"

namespace support {

struct Outcome {
    uint64_t seed = 0;
    std::vector<std::string> problems;  // empty: the session passed
    int written = 0;                    // payload files that it wrote
    int chunks = -1;                    // chunks that the copy wrote (-1: not known)
    std::string replay;                 // a failing session's replay script
};

struct RunOptions {
    int jobs = 1;          // sessions at a time
    std::string work_dir;  // scratch folders of the sessions (must exist)
    std::string save_dir;  // failing sessions are saved below it, one folder each
    bool keep = false;     // keep each session's folder (work_dir/s<seed>) afterwards
};

// Runs the sessions of `seeds`. Each one: lay the layout out, run the whole
// program on it in a child process with the session's script, then check that
// the run ended by itself with exit code 0 and video mode 03h, and that it
// wrote nothing but complete payload files (session_tree.h). A failing
// session is saved with a script that replays it.
std::vector<Outcome> run_sessions(const std::vector<uint64_t>& seeds, const RunOptions& options);

// Saves session `s` into folder `dir`: layout.orig (its drives as the session
// starts), session.script and replay.sh, which lays the drives out afresh in
// dir/layout and runs the launcher on them. Returns the path of replay.sh.
std::string save_replay(const Session& s, const std::string& dir);

}  // namespace support
