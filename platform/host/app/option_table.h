// The launcher's options, one row each: what getopt_long reads, the --help
// text, the modes that take each option and the configuration key that sets
// it are all built from this table, and the tests hold the manual page, the
// README and the bash completion to it.
#pragma once
#include <stddef.h>

#include <string>

namespace host {

// The modes that an option goes with, as bits.
enum ModeBits : unsigned {
    IN_WINDOW = 1,
    IN_HEADLESS = 2,
    IN_UNATTENDED = 4,
    IN_VERIFY = 8,
    IN_ANY = 15,
};

// What an option's argument (or its configuration value) is: the parsers, the
// completion and the messages for a missing value go by it.
enum class Value {
    none,    // a switch; as a configuration value: yes or no
    drive,   // X=DIR (drive X = DIR in the configuration file)
    scale,   // 0 to 8
    file,    // a file name
    folder,  // a folder name
    target,  // X:\DIR
};

enum OptionId {
    OPT_DRIVE = 1000,
    OPT_NO_MOUSE,
    OPT_HEADLESS,
    OPT_SCRIPT,
    OPT_SCALE,
    OPT_FULLSCREEN,
    OPT_MUTE,
    OPT_SHOTS,
    OPT_UNATTENDED,
    OPT_TARGET,
    OPT_JSON,
    OPT_VERIFY,
    OPT_DEMO,
    OPT_CONFIG,
    OPT_NO_CONFIG,
    OPT_DOSBOX_CONF,
    OPT_INSTALLER,  // the argument after the options; a row for its configuration key
    OPT_VERSION,
    OPT_HELP,
};

struct OptionRow {
    int id;
    const char* name;        // the long name without "--"; "" for the installer argument
    char short_name;         // 0 when there is none
    const char* arg;         // the argument as --help shows it; "" when it takes none
    Value value;             // what the argument or the configuration value is
    const char* help;        // the --help text; '\n' starts its next line
    unsigned modes;          // ModeBits: the modes that take it
    bool repeatable;         // may be given more than once
    const char* config_key;  // the configuration file's key that sets it, "" when none
    const char* wanted;      // what its value is, for the message when it is missing
};

// The rows, in --help's order: for (const OptionRow& r : option_rows()).
struct OptionRows {
    const OptionRow* first;
    size_t count;
    const OptionRow* begin() const { return first; }
    const OptionRow* end() const { return first + count; }
};
OptionRows option_rows();

// The row of `id`, or nullptr.
const OptionRow* option_row(int id);

// "--name", or "INSTALLER" for the installer argument.
std::string dashed(const OptionRow& row);

// A window scale, on the command line or in the configuration file: 0 (the
// 4:3 window) to 8. False with the sentence of what to write.
bool parse_scale(const std::string& v, int* out, std::string* error);

// The option lines of --help: "  --drive X=DIR  map ...", descriptions in one column.
std::string options_help();

}  // namespace host
