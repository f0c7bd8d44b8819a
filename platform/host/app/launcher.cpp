// build/3dfxwrec: switches the model PC on, maps its drives, picks the
// front-end and runs the program. The options belong to the model PC; the
// program itself reads none.
#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "dos_fs.h"
#include "headless.h"
#include "install.h"
#include "pc.h"
#include "run_control.h"
#include "script.h"
#include "stop_settle.h"
#include "unattended.h"
#if HAVE_SDL
#include "shots_folder.h"
#include "window_module.h"
#endif

int program_main();

namespace {

constexpr int EXIT_USAGE = 2;

const char USAGE[] =
    "Usage: 3dfxwrec [options]\n"
    "Runs the installer on a model PC with EGA graphics, keyboard, mouse and DOS drives.\n"
    "\n"
    "  --drive X=DIR   map DOS drive X: onto the host folder DIR (repeatable)\n"
    "  --no-mouse      run without a mouse driver\n"
    "  --headless      no window: virtual time, input from the script\n"
    "  --script FILE   type keys, move the mouse and take snapshots as FILE says\n"
    "  --scale N       window of 640N x 350N, square pixels (default 640x480 at 4:3)\n"
    "  --mute          no sound\n"
    "  --shots DIR     Ctrl+F5 saves its pictures in DIR (default: the pictures\n"
    "                  folder's 3dfxwrec, as xdg-user-dir PICTURES names it)\n"
    "  --unattended    install without a window or a script: press the keys that a\n"
    "                  user would, Install if the game is found, else Exit\n"
    "  --target X:\\DIR  with --unattended: type drive X and path DIR into the\n"
    "                  dialog's Drive and Path editors first, then Install\n"
    "  --version       show the version\n"
    "  --help          show this text\n"
    "\n"
    "If the working directory lies inside a mapped drive, that drive and directory\n"
    "are current; otherwise A: is mapped onto the working directory and is current.\n"
    "In the window: Alt+Enter toggles full screen, Ctrl+F5 saves the picture as a PNG\n"
    "(in the working directory when the folder cannot be made or written).\n"
    "Exit code: the program's own (0 or 1); 2 for bad options or no display, 3 when\n"
    "the program still runs 2 s after the script has ended, 4 when a snapshot cannot\n"
    "be written, 5 when the window is closed or destroyed, 6 when the connection to\n"
    "the display is lost, 128 + N when signal N stops the run (130 after Ctrl+C).\n"
    "With --unattended, one line on standard output says how the run ended, and the\n"
    "exit code: 0 installed, 1 self-check failed, 10 game directory not found,\n"
    "11 error creating files, 12 error unpacking, 13 installer file not opened,\n"
    "14 any other result.\n";

enum class FrontendKind { automatic, headless, unattended };

struct Options {
    struct Drive {
        char letter;
        std::string dir;
    };
    std::vector<Drive> drives;
    bool mouse = true;
    FrontendKind frontend = FrontendKind::automatic;
    std::string script_path;
    int scale = 0;  // 0: the 4:3 window
    bool sound = true;
    std::optional<std::string> shots_dir;  // --shots; else the default folder
    std::optional<host::Target> target;
};

[[noreturn]] void usage_error(const std::string& what) {
    fprintf(stderr, "3dfxwrec: %s\nRun 3dfxwrec --help for the options.\n", what.c_str());
    exit(EXIT_USAGE);
}

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* what) -> std::string {
            if (i + 1 >= argc) usage_error(a + " needs " + what + ".");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            fputs(USAGE, stdout);
            exit(0);
        } else if (a == "--version") {
            puts("3dfxwrec " VERSION_TEXT);
            exit(0);
        } else if (a == "--drive") {
            std::string v = value("a drive and a folder, as in C=path/to/folder");
            if (v.size() < 3 || v[1] != '=' || !isalpha((unsigned char)v[0]))
                usage_error("--drive " + v + ": write the drive letter, '=' and the folder, as in "
                            "C=path/to/folder.");
            char letter = (char)toupper((unsigned char)v[0]);
            for (const Options::Drive& d : o.drives)
                if (d.letter == letter)
                    usage_error(std::string("drive ") + letter + ": is mapped twice.");
            o.drives.push_back({letter, v.substr(2)});
        } else if (a == "--no-mouse") {
            o.mouse = false;
        } else if (a == "--headless") {
            // --unattended runs without a window already.
            if (o.frontend != FrontendKind::unattended) o.frontend = FrontendKind::headless;
        } else if (a == "--script") {
            o.script_path = value("the script's file name");
        } else if (a == "--scale") {
            std::string v = value("a whole number from 1 to 8");
            if (v.size() != 1 || v[0] < '1' || v[0] > '8')
                usage_error("--scale " + v + ": give a whole number from 1 to 8.");
            o.scale = v[0] - '0';
        } else if (a == "--mute") {
            o.sound = false;
        } else if (a == "--shots") {
            o.shots_dir = value("the folder for the window's pictures");
        } else if (a == "--unattended") {
            o.frontend = FrontendKind::unattended;
        } else if (a == "--target") {
            std::string v = value("the game's directory, as in C:\\GAMES\\WRECK");
            host::Target t;
            std::string error;
            if (!host::parse_target(v, &t, &error)) usage_error(error);
            o.target = t;
        } else {
            usage_error("unknown option " + a + ".");
        }
    }
    bool unattended = o.frontend == FrontendKind::unattended;
    if (o.target && !unattended) usage_error("--target goes with --unattended.");
    if (unattended && !o.script_path.empty())
        usage_error("--unattended presses the keys itself; leave out --script.");
    return o;
}

std::string real_path(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

// The current-directory rule: the drive whose folder holds the working
// directory (the deepest one if folders nest) is current, in the matching DOS
// directory; otherwise A: is mapped onto the working directory, as if the
// installer ran from a floppy.
void set_current_directory(const Options& o) {
    std::string cwd = real_path(".");
    if (cwd.empty()) usage_error("cannot find the working directory.");
    std::string error;
    char best = 0;
    std::string best_root;
    for (const Options::Drive& d : o.drives) {
        std::string root = real_path(d.dir);
        bool inside = cwd == root || (cwd.compare(0, root.size(), root) == 0 &&
                                      (root == "/" || cwd[root.size()] == '/'));
        if (!root.empty() && inside && root.size() >= best_root.size()) {
            best = d.letter;
            best_root = root;
        }
    }
    if (best) {
        std::string rest = cwd.substr(best_root.size() == 1 ? 0 : best_root.size());
        std::string dos_dir = rest.empty() ? "\\" : rest;
        for (char& c : dos_dir)
            if (c == '/') c = '\\';
        if (!host::drives_set_current(best, dos_dir, &error))
            usage_error("the working directory is on drive " + std::string(1, best) +
                        ": but cannot be its current directory: " + error);
        return;
    }
    for (const Options::Drive& d : o.drives)
        if (d.letter == 'A')
            usage_error("the working directory lies outside every mapped drive, and A: is "
                        "already mapped onto " + d.dir + ". Start from inside a mapped drive, "
                        "or leave A: for the working directory.");
    if (!host::drives_map('A', cwd, &error) || !host::drives_set_current('A', "\\", &error))
        usage_error("cannot map drive A: onto the working directory: " + error);
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse_options(argc, argv);

    // A bad script stops us before the run starts.
    host::Script script;
    if (!o.script_path.empty()) {
        std::string error;
        if (!host::load_script(o.script_path, &script, &error)) usage_error(error);
    }

    host::machine_reset();
    host::drives_reset();
    for (const Options::Drive& d : o.drives) {
        std::string error;
        if (!host::drives_map(d.letter, d.dir, &error)) usage_error(error);
    }
    set_current_directory(o);
    host::mouse_set_installed(o.mouse);
    host::catch_stop_signals();
    host::set_stop_settle(install_interrupted);

    // The window unless --headless or --unattended asks otherwise (or it is
    // not built in).
    switch (o.frontend) {
        case FrontendKind::unattended:
            host::use_unattended(o.target);
            break;
        case FrontendKind::automatic:
#if HAVE_SDL
        {
            host::WindowOptions w;
            w.scale = o.scale;
            w.sound = o.sound;
            w.shots_dir = o.shots_dir ? *o.shots_dir : host::default_shots_folder();
            std::string error;
            if (!host::window_module_open(w, script, &error)) usage_error(error);
            break;
        }
#endif
        case FrontendKind::headless:
            // Without a script nothing will ever type: like an empty script.
            host::use_headless(script, true);
            break;
    }

    int code;
    try {
        code = program_main();
        if (o.frontend == FrontendKind::unattended) code = host::unattended_finish(code);
    } catch (const host::RunAborted& e) {
        host::settle_stopped_run();
        fflush(stdout);
        fprintf(stderr, "3dfxwrec: %s\n", e.why.c_str());
        code = e.exit_code;
        if (o.frontend == FrontendKind::unattended) host::unattended_stopped();
    }
#if HAVE_SDL
    host::window_module_close();
#endif
    fflush(stdout);
    return code;
}
