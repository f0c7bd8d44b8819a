// The SDL window (window/window_options.h says what it offers) as a module:
// its destruction by another program ends the run too (at the result screen as
// a key there would), and so does the loss of the display.
#pragma once
#include <string>

#include "exit_codes.h"
#include "script.h"
#include "window_options.h"

namespace host {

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
