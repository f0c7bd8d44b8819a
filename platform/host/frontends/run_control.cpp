// Ending a run from inside the model, and the signals that stop it.
#include "run_control.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "dos_fs.h"
#include "dos_resolve.h"

namespace host {

namespace {

// The signals whose default action ends the process without a crash: each
// ends the run. Crash signals (SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL,
// SIGTRAP, SIGSYS) keep their default: the state after them cannot be trusted
// to clean up, and the next run finds what was left. SIGXFSZ is ignored
// instead, so that a write past a file size limit fails with an error that
// the program reports.
const int NAMED_STOP_SIGNALS[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGALRM,
    SIGUSR1,   SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF,
#ifdef SIGIO
    SIGIO,  // the same number as SIGPOLL
#elif defined(SIGPOLL)
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// The real-time signals SIGRTMIN..SIGRTMAX end the run as well. None of the
// window's libraries (SDL2, its sound and X back ends, the C library's
// threads) needs one of them: the C library keeps the two that its threads use
// below SIGRTMIN.

volatile sig_atomic_t stop_signal = 0;
// Set once the run has ended: the launcher settles and reports, and a stop
// signal is only noted, however many come.
volatile sig_atomic_t winding_down = 0;

// What happened, as in "the run was ... before the installer ended".
const char* named_signal_words(int sig) {
    switch (sig) {
        case SIGINT: return "interrupted (Ctrl+C, SIGINT)";
        case SIGTERM: return "terminated (SIGTERM)";
        case SIGHUP: return "cut off from its terminal (SIGHUP)";
        case SIGQUIT: return "stopped from the terminal (Ctrl+\\, SIGQUIT)";
        case SIGPIPE: return "stopped because the reader of its output went away (SIGPIPE)";
        case SIGALRM: return "stopped by an alarm that ran out (SIGALRM)";
        case SIGUSR1: return "stopped by SIGUSR1";
        case SIGUSR2: return "stopped by SIGUSR2";
        case SIGXCPU: return "stopped because it used up its CPU time limit (SIGXCPU)";
        case SIGVTALRM: return "stopped by a virtual timer that ran out (SIGVTALRM)";
        case SIGPROF: return "stopped by a profiling timer that ran out (SIGPROF)";
#ifdef SIGIO
        case SIGIO: return "stopped by an I/O signal (SIGIO, SIGPOLL)";
#endif
#ifdef SIGPWR
        case SIGPWR: return "stopped because of a power failure (SIGPWR)";
#endif
#ifdef SIGSTKFLT
        case SIGSTKFLT: return "stopped by SIGSTKFLT";
#endif
        default: return "stopped by a signal";
    }
}

// The words of every stop signal, made before the handler is installed so
// that the handler only reads them. Real-time signals are named by their
// offset from SIGRTMIN, as their numbers differ between C libraries.
constexpr int MAX_SIGNAL = 128;
constexpr size_t WORDS_SIZE = 96;
char stop_words[MAX_SIGNAL][WORDS_SIZE];
bool is_stop_signal[MAX_SIGNAL];

void note_stop_signal(int sig) {
    if (sig <= 0 || sig >= MAX_SIGNAL) return;
    is_stop_signal[sig] = true;
    if (sig >= SIGRTMIN && sig <= SIGRTMAX)
        snprintf(stop_words[sig], WORDS_SIZE,
                 "stopped by the real-time signal SIGRTMIN+%d (signal %d)", sig - SIGRTMIN, sig);
    else
        snprintf(stop_words[sig], WORDS_SIZE, "%s", named_signal_words(sig));
}

void make_stop_table() {
    if (is_stop_signal[SIGINT]) return;
    for (int sig : NAMED_STOP_SIGNALS) note_stop_signal(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) note_stop_signal(sig);
}

const char* signal_words(int sig) {
    if (sig > 0 && sig < MAX_SIGNAL && is_stop_signal[sig]) return stop_words[sig];
    return "stopped by a signal";
}

sigset_t stop_signal_set() {
    make_stop_table();
    sigset_t set;
    sigemptyset(&set);
    for (int sig = 1; sig < MAX_SIGNAL; ++sig)
        if (is_stop_signal[sig]) sigaddset(&set, sig);
    return set;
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
    if (stop_signal == 0 || winding_down) {
        if (stop_signal == 0) stop_signal = sig;
        return;
    }
    // The first one was never seen: the program is stuck outside the model.
    // Only async-signal-safe calls from here on.
    const int removed = dosfs::unlink_written_streams_now();
    write_all_stderr("3dfxwrec: the run was ");
    write_all_stderr(signal_words(sig));
    write_all_stderr(" while an earlier stop was still unanswered; ");
    if (removed > 0) write_all_stderr("the file that it was writing was removed, and ");
    write_all_stderr(
        "whatever its copy left, the next run in the game directory settles by its journal.\n");
    _exit(EXIT_SIGNAL_BASE + sig);
}

}  // namespace

void catch_stop_signals() {
    stop_signal = 0;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop_signal;
    sa.sa_mask = stop_signal_set();
    sa.sa_flags = 0;  // no SA_RESTART: a sleep ends at once
    for (int sig = 1; sig < MAX_SIGNAL; ++sig)
        if (is_stop_signal[sig]) sigaction(sig, &sa, nullptr);
    // A write past a file size limit (ulimit -f) fails with EFBIG instead.
    signal(SIGXFSZ, SIG_IGN);
}

void check_stop() {
    take_requested_abort();
    int sig = stop_signal;
    if (sig == 0) return;
    stop_signal = 0;  // seen: a later signal while the run winds down is a new first one
    abort_run(std::string("the run was ") + signal_words(sig) +
                  " before the installer ended; no half-written file was left behind.",
              EXIT_SIGNAL_BASE + sig);
}

void begin_wind_down() { winding_down = 1; }

bool stop_noted() { return stop_signal != 0; }

void block_stop_signals(bool block) {
    sigset_t set = stop_signal_set();
    pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

}  // namespace host
