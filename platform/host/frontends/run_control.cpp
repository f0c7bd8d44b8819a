// Ending a run from inside the model, and the signals that stop it.
#include "run_control.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "dos_fs.h"
#include "dos_resolve.h"

namespace host {

namespace {

const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

volatile sig_atomic_t stop_signal = 0;

// An end of the run that the window module asked for (request_abort).
bool abort_wanted = false;
std::string abort_why;
int abort_code = 0;

// What happened, as in "the run was ... before the installer ended".
const char* signal_words(int sig) {
    switch (sig) {
        case SIGINT: return "interrupted (Ctrl+C, SIGINT)";
        case SIGTERM: return "terminated (SIGTERM)";
        case SIGHUP: return "cut off from its terminal (SIGHUP)";
        case SIGQUIT: return "stopped from the terminal (Ctrl+\\, SIGQUIT)";
        case SIGPIPE: return "stopped because the reader of its output went away (SIGPIPE)";
        case SIGALRM: return "stopped by an alarm that ran out (SIGALRM)";
        case SIGUSR1: return "stopped by SIGUSR1";
        case SIGUSR2: return "stopped by SIGUSR2";
        default: return "stopped by a signal";
    }
}

void write_all_stderr(const char* s) {
    size_t n = strlen(s);
    while (n > 0) {
        ssize_t r = write(2, s, n);
        if (r <= 0) return;
        s += r;
        n -= size_t(r);
    }
}

void on_stop_signal(int sig) {
    if (stop_signal == 0) {
        stop_signal = sig;
        return;
    }
    // The first one was never seen: the program is stuck outside the model.
    // Only async-signal-safe calls from here on.
    dosfs::unlink_written_streams_now();
    write_all_stderr("3dfxwrec: the run was ");
    write_all_stderr(signal_words(sig));
    write_all_stderr(" while an earlier stop was still unanswered; the files that it was "
                     "writing were removed.\n");
    _exit(EXIT_SIGNAL_BASE + sig);
}

}  // namespace

void abort_run(const std::string& why, int exit_code) {
    // Files half written by the program are removed, as if it had never started them.
    files_abort_cleanup();
    throw RunAborted{why, exit_code};
}

void catch_stop_signals() {
    stop_signal = 0;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : STOP_SIGNALS) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = 0;  // no SA_RESTART: a sleep ends at once
    for (int sig : STOP_SIGNALS) sigaction(sig, &sa, nullptr);
}

void check_stop() {
    if (abort_wanted) {
        abort_wanted = false;
        abort_run(abort_why, abort_code);
    }
    int sig = stop_signal;
    if (sig == 0) return;
    stop_signal = 0;  // seen: a later signal while the run winds down is a new first one
    abort_run(std::string("the run was ") + signal_words(sig) +
                  " before the installer ended; no half-written file was left behind.",
              EXIT_SIGNAL_BASE + sig);
}

void request_abort(const std::string& why, int exit_code) {
    if (abort_wanted) return;
    abort_wanted = true;
    abort_why = why;
    abort_code = exit_code;
}

bool abort_requested() { return abort_wanted; }

void block_stop_signals(bool block) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : STOP_SIGNALS) sigaddset(&set, sig);
    pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

}  // namespace host
