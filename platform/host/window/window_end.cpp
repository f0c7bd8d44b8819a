// The window's end and its keys into the BIOS buffer.
#include "window_end.h"

#include <stdio.h>

#include <string>

#include "exit_codes.h"
#include "pc.h"
#include "realtime.h"
#include "result_end.h"
#include "run_control.h"

namespace host {

namespace {

constexpr uint64_t FULL_BUFFER_WARNING_EVERY_US = 1000000;

bool warned_full = false;
uint64_t last_full_warning_us = 0;

}  // namespace

const char WINDOW_DESTROYED[] = "destroyed by another program";

void window_ended(const char* how) {
    if (reported_result() < 0) {
        request_abort(std::string("the window was ") + how +
                          " before the installer ended; no half-written file was left behind.",
                      EXIT_WINDOW_CLOSED);
        return;
    }
    request_abort(result_screen_end(std::string("the window was ") + how),
                  EXIT_INSTALLED);  // the program's own code after its result screen
}

void push_keystroke(const Keystroke& k) {
    if (kb_push(k.ascii, k.scan)) return;
    uint64_t now = real_time_now_us();
    if (!warned_full || now - last_full_warning_us >= FULL_BUFFER_WARNING_EVERY_US) {
        fprintf(stderr,
                "3dfxwrec: the keyboard buffer is full (15 keys); keys are dropped "
                "until the program reads them.\n");
        warned_full = true;
        last_full_warning_us = now;
    }
}

}  // namespace host
