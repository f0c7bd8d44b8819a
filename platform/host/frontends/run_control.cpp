// Ending a run from inside the model.
#include "run_control.h"

#include "dos_fs.h"

namespace host {

void abort_run(const std::string& why, int exit_code) {
    // Files half written by the program are removed, as if it had never started them.
    files_abort_cleanup();
    throw RunAborted{why, exit_code};
}

}  // namespace host
