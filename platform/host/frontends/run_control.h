// Ending a run of the program from inside the model (end of script, closed
// window, Ctrl+C): the launcher catches RunAborted.
#pragma once
#include <string>

namespace host {

struct RunAborted {
    std::string why;
    int exit_code;
};

// Removes what the program was writing, then throws RunAborted.
[[noreturn]] void abort_run(const std::string& why, int exit_code);

}  // namespace host
