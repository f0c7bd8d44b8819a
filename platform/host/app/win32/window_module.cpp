// The GDI window is built into the Windows launcher: nothing to find or load.
#include "window_module.h"

namespace host {

bool window_module_open(const WindowOptions& options, const Script& script, std::string* error) {
    return open_window(options, script, error);
}

void window_module_close() { close_window(); }

}  // namespace host
