// The window module's one exported symbol: what the launcher looks up after
// opening 3dfxwrec-window.so.
#include "window.h"

extern "C" {
extern const host::WindowModule wrec_window_module;
const host::WindowModule wrec_window_module = {host::WINDOW_MODULE_VERSION, host::open_window,
                                               host::close_window};
}
