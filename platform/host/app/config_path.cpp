// Where the remembered settings are kept on Linux (win32/config_path.cpp has
// Windows's place).
#include <stdlib.h>

#include "config_file.h"

namespace host {

std::string default_config_path() {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    std::string base = xdg && *xdg == '/' ? std::string(xdg) : expand_home("~/.config");
    return base + "/3dfxwrec/3dfxwrec.conf";
}

}  // namespace host
