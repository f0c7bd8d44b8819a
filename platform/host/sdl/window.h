// The window front-end: the model PC's display in a window, its speaker
// through the sound card, the host's keyboard and mouse as the PC's, in real
// time. Alt+Enter toggles full screen; Ctrl+F5 saves the picture as a PNG in
// the pictures folder (WindowOptions::shots_dir). Closing the window ends the
// run, and so does its destruction by another program (either at the result
// screen as a key there would) or the loss of the display.
#pragma once
#include <string>

#include "exit_codes.h"
#include "script.h"

namespace host {

struct WindowOptions {
    int scale = 0;                   // 0: a 640x480 window at 4:3; N: square pixels, N x N each
    bool sound = true;               // false: no sound device is opened (--mute)
    bool fullscreen = false;         // start in full screen
    std::string title = "3DfxWrec";  // the window's title
    std::string shots_dir;           // where Ctrl+F5 saves its pictures; "" the working directory
};

// Opens the window and makes the real-time front-end current, playing
// `script` in real time alongside the user's input. Returns false with *error
// when no window can be opened (no display).
bool open_window(const WindowOptions& options, const Script& script, std::string* error);

// Closes the window and the sound device (nothing happens if none is open).
void close_window();

// The window is a module of its own (3dfxwrec-window.so), which the launcher
// opens only when a window is wanted, so that a headless run loads none of
// SDL's, X11's and the sound system's libraries. The module exports
// WINDOW_MODULE_SYMBOL, a WindowModule; it uses the model PC of the launcher,
// which exports its symbols.
struct WindowModule {
    int version;  // WINDOW_MODULE_VERSION of the build that made the module
    bool (*open)(const WindowOptions& options, const Script& script, std::string* error);
    void (*close)();
};
constexpr int WINDOW_MODULE_VERSION = 2;
#define WINDOW_MODULE_SYMBOL "wrec_window_module"

}  // namespace host
