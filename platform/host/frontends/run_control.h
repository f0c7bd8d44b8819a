// Ending a run of the program from inside the model (end of script, closed
// window, a stop signal): the launcher catches RunAborted.
#pragma once
#include <string>

#include "exit_codes.h"

namespace host {

struct RunAborted {
    std::string why;
    int exit_code;
};

// Removes what the program was writing, then throws RunAborted.
[[noreturn]] void abort_run(const std::string& why, int exit_code);

// The signals that stop a run: every catchable one whose default action ends
// the process and that is no crash: SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO
// (SIGPOLL), SIGPWR, SIGSTKFLT where the system has it, and the real-time
// signals SIGRTMIN..SIGRTMAX. SIGXFSZ is ignored from here on, so that a write
// past a file size limit fails with an error instead. Crash signals keep
// their default action. The handler only notes the signal; the next
// time point (every advance of time, headless or real) sees it and ends the
// run through abort_run with 128 + the signal's number, so that the file being
// written is removed. A second stop signal that arrives before the first was
// seen (the program hangs outside the model) removes the files being written
// from the handler and exits at once, unless the run is winding down.
void catch_stop_signals();

// Ends the run (abort_run) if a stop signal has arrived or an end was
// requested. Called at every time point.
void check_stop();

// The run has ended (its settle and its report follow): from here on a stop
// signal is only noted, never acted on in the handler, so that the report and
// the removal of the launcher's scratch folders still happen.
void begin_wind_down();
// Whether a stop signal has arrived and not been seen by check_stop.
bool stop_noted();

// Asks for the run to end, from code that must not throw: the window module,
// whose callers include SDL's and Xlib's frames, which an exception must not
// unwind. The time point that called the module ends the run through
// abort_run as soon as the module returns. The first request holds.
void request_abort(const std::string& why, int exit_code);
bool abort_requested();
// Ends the run through abort_run if an end was requested: each platform's
// check_stop calls it first (run_end.cpp).
void take_requested_abort();

// Blocks the stop signals in the calling thread (true) or unblocks them. A
// thread started while they are blocked keeps them blocked, so that they reach
// the program's own thread.
void block_stop_signals(bool block);

}  // namespace host
