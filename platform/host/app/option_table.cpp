#include "option_table.h"

namespace host {

namespace {

constexpr unsigned INSTALLING = IN_WINDOW | IN_HEADLESS | IN_UNATTENDED;

const OptionRow OPTION_TABLE[] = {
    {OPT_DRIVE, "drive", 0, "X=DIR", Value::drive,
     "map DOS drive X: onto the host folder DIR (repeatable)", IN_ANY, true, "drive X",
     "a drive and a folder, as in C=path/to/folder"},
    {OPT_NO_MOUSE, "no-mouse", 0, "", Value::none, "run without a mouse driver", INSTALLING, false,
     "", ""},
    {OPT_HEADLESS, "headless", 0, "", Value::none, "no window: virtual time, input from the script",
     IN_HEADLESS | IN_UNATTENDED | IN_VERIFY, false, "", ""},
    {OPT_SCRIPT, "script", 0, "FILE", Value::file,
     "type keys, move the mouse and take snapshots as FILE says", IN_WINDOW | IN_HEADLESS, false,
     "", "the script's file name"},
    {OPT_SCALE, "scale", 0, "N", Value::scale,
     "window of 640N x 350N (N from 1 to 8), square pixels;\n"
     "0, the default: 640x480 at 4:3",
     IN_WINDOW, false, "scale", "a whole number from 0 to 8"},
    {OPT_FULLSCREEN, "fullscreen", 0, "", Value::none, "start the window in full screen", IN_WINDOW,
     false, "fullscreen", ""},
    {OPT_MUTE, "mute", 0, "", Value::none, "no sound", IN_WINDOW, false, "mute", ""},
    {OPT_SHOTS, "shots", 0, "DIR", Value::folder, "Ctrl+F5 saves its pictures in DIR", IN_WINDOW,
     false, "shots", "the folder for the pictures"},
    {OPT_UNATTENDED, "unattended", 0, "", Value::none,
     "install without a window or a script: press the keys that a\n"
     "user would, Install if the game is found, else Exit",
     IN_UNATTENDED, false, "", ""},
    {OPT_TARGET, "target", 0, "X:\\DIR", Value::target,
     "with --unattended: type drive X and path DIR into the\n"
     "dialog's Drive and Path editors first, then Install;\n"
     "with --verify: the game directory to check",
     IN_UNATTENDED | IN_VERIFY, false, "", "the game's directory, as in C:\\GAMES\\WRECK"},
    {OPT_JSON, "json", 0, "", Value::none,
     "with --unattended or --verify: the outcome as one JSON object", IN_UNATTENDED | IN_VERIFY,
     false, "", ""},
    {OPT_VERIFY, "verify", 0, "", Value::none,
     "tell whether the game directory holds the patch, writing\n"
     "nothing: one line a file",
     IN_VERIFY, false, "", ""},
    {OPT_DEMO, "demo", 0, "", Value::none,
     "run the stand-in installer on a fresh copy of the demo drive", INSTALLING, false, "", ""},
    {OPT_CONFIG, "config", 0, "FILE", Value::file, "read the remembered settings from FILE", IN_ANY,
     false, "", "the configuration file's name"},
    {OPT_NO_CONFIG, "no-config", 0, "", Value::none, "read no configuration file", IN_ANY, false,
     "", ""},
    {OPT_DOSBOX_CONF, "dosbox-conf", 0, "FILE", Value::file,
     "map the drives as the mount lines of FILE's [autoexec] do;\n"
     "last on the line without FILE: DOSBox's own in ~/.dosbox",
     IN_ANY, false, "", "the DOSBox configuration file's name"},
    {OPT_VERSION, "version", 'V', "", Value::none, "show the version", IN_ANY, false, "", ""},
    {OPT_HELP, "help", 'h', "", Value::none, "show this text", IN_ANY, false, "", ""},
    {OPT_INSTALLER, "", 0, "INSTALLER", Value::file, "", IN_ANY, false, "installer",
     "the installer file's name"},
};

}  // namespace

OptionRows option_rows() { return {OPTION_TABLE, sizeof OPTION_TABLE / sizeof OPTION_TABLE[0]}; }

const OptionRow* option_row(int id) {
    for (const OptionRow& r : option_rows())
        if (r.id == id) return &r;
    return nullptr;
}

std::string dashed(const OptionRow& row) {
    return *row.name ? std::string("--") + row.name : std::string(row.arg);
}

bool parse_scale(const std::string& v, int* out, std::string* error) {
    if (v.size() != 1 || v[0] < '0' || v[0] > '8') {
        *error = "give a whole number from 1 to 8, or 0 for the 4:3 window.";
        return false;
    }
    *out = v[0] - '0';
    return true;
}

std::string options_help() {
    const size_t column = 22;  // where every description starts
    std::string out;
    for (const OptionRow& r : option_rows()) {
        if (!*r.name) continue;
        std::string tag = "  ";
        if (r.short_name) tag += std::string("-") + r.short_name + ", ";
        tag += dashed(r);
        if (*r.arg) tag += std::string(" ") + r.arg;
        tag.resize(tag.size() + 2 > column ? tag.size() + 2 : column, ' ');
        out += tag;
        for (const char* c = r.help; *c; ++c) {
            out += *c;
            if (*c == '\n') out += std::string(column, ' ');
        }
        out += '\n';
    }
    return out;
}

}  // namespace host
