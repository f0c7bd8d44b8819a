// The launcher's side of the window. On Linux it is a module opened at run
// time, only when a window is wanted, from beside the launcher (the build
// folder) or from ../lib/3dfxwrec (an installed prefix); on Windows the GDI
// window is part of the launcher (app/win32/window_module.cpp).
#pragma once
#include <string>

#include "script.h"
#include "window_options.h"

namespace host {

// Opens the module and, through it, the window (open_window). False with
// *error when the module cannot be found or loaded, or no window opens.
bool window_module_open(const WindowOptions& options, const Script& script, std::string* error);

// Closes the window, if the module was opened.
void window_module_close();

}  // namespace host
