// What every window does the same way with the user's closing and typing.
#pragma once
#include "key_names.h"

namespace host {

// How another program's destruction of the window is said in the run's end.
extern const char WINDOW_DESTROYED[];

// The window was closed or destroyed (`how`: "closed", WINDOW_DESTROYED). At
// the result screen that ends the run as a key there would, with the
// program's own exit code and the same line; before, the installer had not
// ended (EXIT_WINDOW_CLOSED).
void window_ended(const char* how);

// Puts a keystroke into the keyboard buffer. When the buffer is full the key
// is dropped, with a line on standard error at most once a second.
void push_keystroke(const Keystroke& k);

}  // namespace host
