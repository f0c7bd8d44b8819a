// What every front-end does at a time point, and installing one.
#include "frontend.h"

#include <string>

#include "headless.h"
#include "machine_time.h"
#include "run_control.h"

namespace host {

void Frontend::time_point() { check_stop(); }

void Frontend::key_awaited() {
    if (input_may_arrive()) return;
    abort_run("the program waits for a key at " + std::to_string(now_us() / 1000) +
                  " ms of virtual time, and no input is left to come: schedule the keys it "
                  "needs in a script.",
              EXIT_SCRIPT_ENDED);
}

void set_frontend(Frontend* f) { set_time_source(f ? f : &default_headless()); }

}  // namespace host
