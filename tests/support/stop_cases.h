// The signals that stop a run, each with the words that standard error must
// say about it; shared by the headless and the window tests of stops.
#pragma once
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

struct StopSignal {
    int sig;
    std::string name;   // for the test's name
    std::string words;  // what standard error says happened
};

// The terminal's, the shell's and the user's signals.
inline const StopSignal STOP_SIGNALS[] = {
    {SIGINT, "SIGINT", "interrupted (Ctrl+C, SIGINT)"},
    {SIGTERM, "SIGTERM", "terminated (SIGTERM)"},
    {SIGHUP, "SIGHUP", "cut off from its terminal (SIGHUP)"},
    {SIGQUIT, "SIGQUIT", "stopped from the terminal (Ctrl+\\, SIGQUIT)"},
    {SIGPIPE, "SIGPIPE", "the reader of its output went away (SIGPIPE)"},
    {SIGALRM, "SIGALRM", "stopped by an alarm that ran out (SIGALRM)"},
    {SIGUSR1, "SIGUSR1", "stopped by SIGUSR1"},
    {SIGUSR2, "SIGUSR2", "stopped by SIGUSR2"},
};

// Every other catchable signal whose default action ends a process and that
// is no crash: limits and timers, I/O and power, and each real-time signal.
inline std::vector<StopSignal> other_stop_signals() {
    std::vector<StopSignal> all = {
        {SIGXCPU, "SIGXCPU", "used up its CPU time limit (SIGXCPU)"},
        {SIGVTALRM, "SIGVTALRM", "stopped by a virtual timer that ran out (SIGVTALRM)"},
        {SIGPROF, "SIGPROF", "stopped by a profiling timer that ran out (SIGPROF)"},
        {SIGIO, "SIGIO", "stopped by an I/O signal (SIGIO, SIGPOLL)"},
        {SIGPWR, "SIGPWR", "stopped because of a power failure (SIGPWR)"},
        {SIGSTKFLT, "SIGSTKFLT", "stopped by SIGSTKFLT"},
    };
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        std::string n = std::to_string(sig - SIGRTMIN);
        all.push_back({sig, "SIGRTMIN_" + n,
                       "stopped by the real-time signal SIGRTMIN+" + n + " (signal " +
                           std::to_string(sig) + ")"});
    }
    return all;
}

inline std::ostream& operator<<(std::ostream& o, const StopSignal& s) { return o << s.name; }
