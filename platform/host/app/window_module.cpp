// Finding and opening the window module.
#include "window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

#include "exit_codes.h"
#include "launcher_folder.h"
#include "sdl/window.h"

namespace host {

namespace {

const char MODULE_NAME[] = "3dfxwrec-window.so";

// Stays null until a module has passed the version check, which makes window_module_close do
// nothing before then.
const WindowModule* loaded = nullptr;

}  // namespace

bool window_module_open(const WindowOptions& options, const Script& script, std::string* error) {
    std::string folder = launcher_folder();
    std::vector<std::string> places = {folder + "/" + MODULE_NAME,
                                       folder + "/../lib/3dfxwrec/" + MODULE_NAME};
    std::string why;
    void* handle = nullptr;
    for (const std::string& p : places) {
        if (access(p.c_str(), F_OK) != 0) continue;
        handle = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) break;
        why = dlerror();
    }
    if (!handle) {
        *error =
            "cannot open a window: " +
            (why.empty() ? "the window module " + places[0] + " (or " + places[1] + ") is missing"
                         : "the window module does not load (" + why + ")") +
            ". Reinstall 3dfxwrec, or run with " HEADLESS_ADVICE ".";
        return false;
    }
    auto* module = static_cast<const WindowModule*>(dlsym(handle, WINDOW_MODULE_SYMBOL));
    if (!module || module->version != WINDOW_MODULE_VERSION) {
        *error =
            "cannot open a window: the window module beside the launcher belongs to "
            "another build of 3dfxwrec. Reinstall 3dfxwrec, or run with " HEADLESS_ADVICE ".";
        return false;
    }
    loaded = module;
    return module->open(options, script, error);
}

void window_module_close() {
    if (loaded) loaded->close();
}

}  // namespace host
