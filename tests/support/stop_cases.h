// The signals that stop a run, each with the words that standard error must
// say about it; shared by the headless and the window tests of stops.
#pragma once
#include <signal.h>

#include <ostream>

struct StopSignal {
    int sig;
    const char* name;   // for the test's name
    const char* words;  // what standard error says happened
};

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

inline std::ostream& operator<<(std::ostream& o, const StopSignal& s) { return o << s.name; }
