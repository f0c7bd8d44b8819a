// Every exit code of build/3dfxwrec, and the sentence that --help gives each.
// The launcher, the front-ends, run control and the window take their codes
// here.
#pragma once

namespace host {

constexpr int EXIT_INSTALLED = 0;           // the program ended; unattended: installed
constexpr int EXIT_SELF_CHECK_FAILED = 1;   // the program's own self-check failed
constexpr int EXIT_USAGE = 2;               // bad options, script, target or installer file
constexpr int EXIT_SCRIPT_ENDED = 3;        // still running after the script and its grace
constexpr int EXIT_SNAPSHOT_FAILED = 4;     // a snapshot could not be written
constexpr int EXIT_WINDOW_CLOSED = 5;       // the window closed or destroyed early
constexpr int EXIT_DISPLAY_LOST = 6;        // the connection to the display was lost
constexpr int EXIT_DEMO_REFUSED = 7;        // the demo installer would replace a game's files
constexpr int EXIT_NOT_FOUND = 10;          // unattended: no game directory, nothing installed
constexpr int EXIT_CREATE_ERROR = 11;       // unattended: result 3, a file could not be created
constexpr int EXIT_UNPACK_ERROR = 12;       // unattended: result 2, reading or writing failed
constexpr int EXIT_NO_INSTALLER = 13;       // unattended: result 1, its own file not opened
constexpr int EXIT_UNEXPECTED_RESULT = 14;  // unattended: any other result code
constexpr int EXIT_SIGNAL_BASE = 128;       // + the number of the signal that stopped the run

// An unattended run stuck before the screen it waits for ends as a script
// that is used up does.
constexpr int EXIT_STUCK = EXIT_SCRIPT_ENDED;
// --verify: all ten files patched, or not.
constexpr int EXIT_VERIFIED = 0;
constexpr int EXIT_NOT_PATCHED = 1;

struct ExitCodeText {
    int code;
    const char* text;  // for --help, after the number
};

// In ascending order; the last is the signals' base.
constexpr ExitCodeText EXIT_CODE_TEXTS[] = {
    {EXIT_INSTALLED, "installed (unattended), all ten patched (--verify), or the program ended"},
    {EXIT_SELF_CHECK_FAILED, "self-check failed, or not all ten patched (--verify)"},
    {EXIT_USAGE,
     "bad options, script or target, a bad or unreadable installer file, or no display"},
    {EXIT_SCRIPT_ENDED, "the program still runs 2 s after the script has ended"},
    {EXIT_SNAPSHOT_FAILED, "a snapshot cannot be written"},
    {EXIT_WINDOW_CLOSED, "the window is closed or destroyed before the result screen"},
    {EXIT_DISPLAY_LOST, "the connection to the display is lost"},
    {EXIT_DEMO_REFUSED, "the demo's installer would replace a file: nothing is written"},
    {EXIT_NOT_FOUND, "game directory not found (unattended)"},
    {EXIT_CREATE_ERROR, "error creating files (unattended)"},
    {EXIT_UNPACK_ERROR, "error unpacking (unattended)"},
    {EXIT_NO_INSTALLER, "installer file not opened (unattended)"},
    {EXIT_UNEXPECTED_RESULT, "any other result (unattended)"},
    {EXIT_SIGNAL_BASE, "+ N: signal N stopped the run (130 after Ctrl+C)"},
};

}  // namespace host
