// The launcher's command line: GNU long options (getopt_long), then at most
// one installer file. The options themselves are rows of option_table.h.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "installer_place.h"
#include "unattended.h"

namespace host {

enum class Mode { window, headless, unattended, verify };

struct Options {
    std::vector<MappedDrive> drives;
    bool mouse = true;
    Mode mode = Mode::window;
    std::string script_path;
    std::optional<int> scale;  // the window's; 0 is the 4:3 window
    std::optional<bool> sound;
    std::optional<bool> fullscreen;
    std::optional<std::string> shots_dir;
    std::optional<Target> target;
    bool json = false;
    bool demo = false;
    std::string installer;    // "" for the default, ./3DfxWrec.exe
    std::string config_path;  // "" for the default place
    bool no_config = false;
    std::string dosbox_conf;
    bool find_dosbox_conf = false;  // --dosbox-conf without a file: look for DOSBox's own
};

// Reads argv. A usage error prints its sentence and a pointer to --help and
// exits with EXIT_USAGE; --help and --version print and exit with 0.
Options parse_command_line(int argc, char** argv);

// Prints "3dfxwrec: WHAT" and the pointer to --help, and exits with EXIT_USAGE.
[[noreturn]] void usage_error(const std::string& what);
// Prints "3dfxwrec: WHAT" alone (not a matter of options), and exits with EXIT_USAGE.
[[noreturn]] void setup_error(const std::string& what);

}  // namespace host
