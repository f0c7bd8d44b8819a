// Ending a run from inside the model on Windows, and the console's stops.
// Ctrl+C, Ctrl+Break, the closing of the console and the end of the session
// reach a handler that Windows runs on a thread of its own; it notes the stop
// as the Linux signal handler notes a signal, and the next time point ends
// the run with 128 + the number that the C runtime gives the like signal.
#include <windows.h>
#include <stdio.h>

#include "dos_fs.h"
#include "dos_resolve.h"
#include "run_control.h"
#include "stop_event.h"

namespace host {

namespace {

// The C runtime's numbers of the signals that stand for each console event.
constexpr int STOP_CTRL_C = 2;       // SIGINT
constexpr int STOP_CTRL_BREAK = 21;  // SIGBREAK
constexpr int STOP_CLOSE = 1;        // SIGHUP, as a terminal that went away
constexpr int STOP_SESSION = 15;     // SIGTERM: logoff or shutdown

volatile LONG stop_signal = 0;
// Set once the run has ended: the launcher settles and reports, and a stop is
// only noted, however many come.
volatile LONG winding_down = 0;

const char* stop_words(int sig) {
    switch (sig) {
        case STOP_CTRL_C: return "interrupted (Ctrl+C)";
        case STOP_CTRL_BREAK: return "stopped by Ctrl+Break";
        case STOP_CLOSE: return "ended because its console was closed";
        case STOP_SESSION: return "ended because Windows is logging off or shutting down";
        default: return "stopped";
    }
}

int stop_of(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT: return STOP_CTRL_C;
        case CTRL_BREAK_EVENT: return STOP_CTRL_BREAK;
        case CTRL_CLOSE_EVENT: return STOP_CLOSE;
        default: return STOP_SESSION;
    }
}

BOOL WINAPI on_console_event(DWORD event) {
    const int sig = stop_of(event);
    if (InterlockedCompareExchange(&stop_signal, sig, 0) != 0 && !winding_down) {
        // The first stop was never seen: the program hangs outside the model.
        const int removed = dosfs::unlink_written_streams_now();
        fprintf(stderr,
                "3dfxwrec: the run was %s while an earlier stop was still unanswered; %s"
                "whatever its copy left, the next run in the game directory settles by its "
                "journal.\n",
                stop_words(sig),
                removed > 0 ? "the file that it was writing was removed, and " : "");
        fflush(stderr);
        ExitProcess(UINT(EXIT_SIGNAL_BASE + sig));
    }
    SetEvent(stop_event());
    // Windows ends the process once this handler returns from a close, a
    // logoff or a shutdown: it waits here while the program's thread settles
    // the run and exits (Windows gives it 5 s).
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

}  // namespace

HANDLE stop_event() {
    static HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return e;
}

void catch_stop_signals() {
    stop_signal = 0;
    stop_event();  // made before any stop can come
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void check_stop() {
    take_requested_abort();
    const int sig = int(InterlockedExchange(&stop_signal, 0));
    if (sig == 0) return;
    ResetEvent(stop_event());
    abort_run(std::string("the run was ") + stop_words(sig) +
                  " before the installer ended; no half-written file was left behind.",
              EXIT_SIGNAL_BASE + sig);
}

void begin_wind_down() { winding_down = 1; }

bool stop_noted() { return stop_signal != 0; }

// The console's handler has a thread of its own: no thread needs to keep it out.
void block_stop_signals(bool) {}

}  // namespace host
