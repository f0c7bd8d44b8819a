// The window front-end: the model PC's display in a window, its speaker
// through the sound card, the host's keyboard and mouse as the PC's, in real
// time. Alt+Enter toggles full screen; Ctrl+F5 saves the picture as a PNG in
// the pictures folder (WindowOptions::shots_dir). Closing the window ends the
// run (at the result screen as a key there would). Linux's window is SDL's
// (platform/host/sdl, a module of its own), Windows' is GDI's
// (platform/host/gdi, inside the launcher); both offer what this header says.
#pragma once
#include <string>

#include "script.h"

namespace host {

// What to run instead when no window opens, after "run with": the end of
// every sentence that says so.
#define HEADLESS_ADVICE "--headless: virtual time, input from --script"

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

}  // namespace host
