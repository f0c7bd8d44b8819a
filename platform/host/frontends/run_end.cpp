// The ends of a run that both platforms share: abort_run, and an end that the
// window module asks for, which the next time point takes (check_stop).
#include "dos_fs.h"
#include "run_control.h"

namespace host {

namespace {

bool abort_wanted = false;
std::string abort_why;
int abort_code = 0;

}  // namespace

void abort_run(const std::string& why, int exit_code) {
    // Files half written by the program are removed, as if it had never started them.
    files_abort_cleanup();
    throw RunAborted{why, exit_code};
}

void request_abort(const std::string& why, int exit_code) {
    if (abort_wanted) return;
    abort_wanted = true;
    abort_why = why;
    abort_code = exit_code;
}

bool abort_requested() { return abort_wanted; }

void take_requested_abort() {
    if (!abort_wanted) return;
    abort_wanted = false;
    abort_run(abort_why, abort_code);
}

}  // namespace host
