/*
 * Turns argv into an Options value in two passes. The first walks the words with getopt_long,
 * checks each value by itself and counts the options given; the second picks the mode and refuses
 * combinations that it cannot honour. A mistake ends the process through usage_error, so the
 * caller only ever sees a consistent result. The option table, the Id values, the help text and
 * the parsing switch describe the same options and have to change together.
 */
#include "options.h"

#include <ctype.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>

#include "exit_codes.h"

namespace host {

namespace {

// A new option needs its text here by hand; nothing derives it from LONG_OPTIONS. The exit codes
// are not listed, as print_help appends them from their own table.
const char USAGE[] =
    "Usage: 3dfxwrec [OPTIONS] [INSTALLER]\n"
    "Runs the installer file INSTALLER (default: 3DfxWrec.exe in the working directory)\n"
    "on a model PC with EGA graphics, keyboard, mouse and DOS drives.\n"
    "\n"
    "  --drive X=DIR       map DOS drive X: onto the host folder DIR (repeatable)\n"
    "  --no-mouse          run without a mouse driver\n"
    "  --headless          no window: virtual time, input from the script\n"
    "  --script FILE       type keys, move the mouse and take snapshots as FILE says\n"
    "  --scale N           window of 640N x 350N, square pixels (default 640x480 at 4:3)\n"
    "  --fullscreen        start the window in full screen\n"
    "  --mute              no sound\n"
    "  --shots DIR         Ctrl+F5 saves its pictures in DIR\n"
    "  --unattended        install without a window or a script: press the keys that a\n"
    "                      user would, Install if the game is found, else Exit\n"
    "  --target X:\\DIR     with --unattended: type drive X and path DIR into the\n"
    "                      dialog's Drive and Path editors first, then Install;\n"
    "                      with --verify: the game directory to check\n"
    "  --json              with --unattended: the outcome as one JSON object\n"
    "  --verify            tell whether the game directory holds the patch, writing\n"
    "                      nothing: one line a file\n"
    "  --demo              run the stand-in installer on a fresh copy of the demo drive\n"
    "  --config FILE       read the remembered settings from FILE\n"
    "  --no-config         read no configuration file\n"
    "  --dosbox-conf FILE  map the drives as the mount lines of FILE's [autoexec] do\n"
    "  -V, --version       show the version\n"
    "  -h, --help          show this text\n"
    "\n"
    "The patch's own files come from your copy of 3DfxWrec.exe, or from a build\n"
    "with -DPAYLOAD_DIR; the demo installer carries stand-in files and says so.\n"
    "The program opens 3DfxWrec.exe in its current directory: the mapped drive and\n"
    "directory that hold INSTALLER under that name are current; otherwise A: holds it.\n"
    "Settings (drives, scale, full screen, mute, pictures folder) are remembered in\n"
    "$XDG_CONFIG_HOME/3dfxwrec/3dfxwrec.conf (~/.config/...); options override them.\n"
    "In the window: Alt+Enter toggles full screen, Ctrl+F5 saves the picture as a PNG.\n"
    "With --unattended, one line on standard output says how the run ended.\n";

// Long options without a short form start at 1000, beyond any character code, so they cannot
// collide with a short option's letter. VERSION and HELP equal their letters, so -V and --version
// reach the same case.
enum Id {
    DRIVE = 1000,
    NO_MOUSE,
    HEADLESS,
    SCRIPT,
    SCALE,
    FULLSCREEN,
    MUTE,
    SHOTS,
    UNATTENDED,
    TARGET,
    JSON,
    VERIFY,
    DEMO,
    CONFIG,
    NO_CONFIG,
    DOSBOX_CONF,
    VERSION = 'V',
    HELP = 'h',
};

// With a null flag pointer, getopt_long returns the last field of the entry. The all-zero entry
// ends its search and also the loops over this table below.
const struct option LONG_OPTIONS[] = {
    {"drive", required_argument, nullptr, DRIVE},
    {"no-mouse", no_argument, nullptr, NO_MOUSE},
    {"headless", no_argument, nullptr, HEADLESS},
    {"script", required_argument, nullptr, SCRIPT},
    {"scale", required_argument, nullptr, SCALE},
    {"fullscreen", no_argument, nullptr, FULLSCREEN},
    {"mute", no_argument, nullptr, MUTE},
    {"shots", required_argument, nullptr, SHOTS},
    {"unattended", no_argument, nullptr, UNATTENDED},
    {"target", required_argument, nullptr, TARGET},
    {"json", no_argument, nullptr, JSON},
    {"verify", no_argument, nullptr, VERIFY},
    {"demo", no_argument, nullptr, DEMO},
    {"config", required_argument, nullptr, CONFIG},
    {"no-config", no_argument, nullptr, NO_CONFIG},
    {"dosbox-conf", required_argument, nullptr, DOSBOX_CONF},
    {"version", no_argument, nullptr, VERSION},
    {"help", no_argument, nullptr, HELP},
    {nullptr, 0, nullptr, 0},
};

// Finds the long name for messages, so -h would be reported as --help. An id outside the table
// gives "?".
const char* option_name(int id) {
    for (const struct option* o = LONG_OPTIONS; o->name; ++o)
        if (o->val == id) return o->name;
    return "?";
}

std::string dashed(int id) { return std::string("--") + option_name(id); }

// What an option's value is, for the message when it is missing.
std::string value_wanted(int id) {
    // Has a case for each entry of LONG_OPTIONS that is marked required_argument; a new one
    // without a case would get the vague text at the end.
    switch (id) {
        case DRIVE: return "a drive and a folder, as in C=path/to/folder";
        case SCRIPT: return "the script's file name";
        case SCALE: return "a whole number from 1 to 8";
        case SHOTS: return "the folder for the pictures";
        case TARGET: return "the game's directory, as in C:\\GAMES\\WRECK";
        case CONFIG: return "the configuration file's name";
        case DOSBOX_CONF: return "the DOSBox configuration file's name";
    }
    return "a value";
}

void print_help() {
    fputs(USAGE, stdout);
    printf("Exit code:\n");
    for (const ExitCodeText& e : EXIT_CODE_TEXTS) printf("  %4d %s\n", e.code, e.text);
}

}  // namespace

// Standard output is flushed first so that earlier text keeps its place before the message.
void usage_error(const std::string& what) {
    fflush(stdout);
    fprintf(stderr, "3dfxwrec: %s\nRun 3dfxwrec --help for the options.\n", what.c_str());
    exit(EXIT_USAGE);
}

// Leaves by exit(), which runs the atexit handlers but not the destructors of the caller's local
// objects. Cleanup that must happen after a setup error therefore belongs in a handler.
void setup_error(const std::string& what) {
    fflush(stdout);
    fprintf(stderr, "3dfxwrec: %s\n", what.c_str());
    exit(EXIT_USAGE);
}

Options parse_command_line(int argc, char** argv) {
    Options o;
    // Tells an option given with an empty value from one not given, which the strings in Options
    // cannot: --script "" leaves script_path empty but is counted. --drive is not counted here;
    // the checks look at o.drives instead.
    std::map<int, int> given;  // how often each option was given
    bool headless = false, unattended = false, verify = false;
    // Silences getopt_long's own messages, since the sentences below replace them.
    opterr = 0;
    optind = 1;
    for (;;) {
        // Kept to find the refused word: in a group such as -xh, optind has not moved when x is
        // refused, so the word is still at this index.
        int before = optind;
        // The leading colon makes a missing value come back as ':' instead of '?', so the two
        // mistakes can be told apart.
        int c = getopt_long(argc, argv, ":hV", LONG_OPTIONS, nullptr);
        if (c == -1) break;
        if (c == '?' || c == ':') {
            // getopt_long has moved past the word it refused (or not, for a
            // short option inside a group): name the word it was looking at.
            std::string word = argv[optind > before ? optind - 1 : before];
            // optopt holds the Id of the option that lacks its value: a final --scale gives
            // "--scale needs a whole number from 1 to 8."
            if (c == ':') usage_error(word + " needs " + value_wanted(optopt) + ".");
            size_t eq = word.find('=');
            if (word.compare(0, 2, "--") == 0 && eq != std::string::npos) {
                std::string name = word.substr(0, eq);
                // Looks for a known option that was handed a value it does not take: --mute=1 is
                // cut to --mute, found in the table and reported as taking none.
                for (const struct option* l = LONG_OPTIONS; l->name; ++l)
                    if (name == std::string("--") + l->name && l->has_arg == no_argument)
                        usage_error(word + ": " + name + " takes no value.");
            }
            // For an unknown short option optopt is its character. The limit of 256 keeps out the
            // Id values from 1000 up, and zero means that no character is known.
            if (optopt && optopt < 256 && word.compare(0, 2, "--") != 0)
                usage_error(std::string("unknown option -") + (char)optopt + ".");
            // Reached for unknown long names and for prefixes that fit several: --sc could be
            // --script or --scale.
            usage_error("unknown option " + word + " (or an abbreviation of more than one).");
        }
        // The map starts a new count at 0, so the first use gives 1 and passes. --drive may repeat
        // and is checked by letter in its own case.
        if (c != DRIVE && ++given[c] > 1) usage_error(dashed(c) + " is given twice; give it once.");
        std::string v = optarg ? optarg : "";
        switch (c) {
            case HELP: print_help(); exit(0);
            case VERSION: puts("3dfxwrec " VERSION_TEXT); exit(0);
            case DRIVE: {
                // The shortest accepted value is like C=x; C= has two characters and is refused
                // for lack of a folder. The cast matters because isalpha is undefined for negative
                // char values.
                if (v.size() < 3 || v[1] != '=' || !isalpha((unsigned char)v[0]))
                    usage_error("--drive " + v +
                                ": write the drive letter, '=' and the folder, "
                                "as in C=path/to/folder.");
                // Upper case before the comparison, so c=a and C=b count as the same drive.
                char letter = (char)toupper((unsigned char)v[0]);
                for (const MappedDrive& d : o.drives)
                    if (d.letter == letter)
                        usage_error(std::string("drive ") + letter + ": is mapped twice.");
                o.drives.push_back({letter, v.substr(2)});
                break;
            }
            case NO_MOUSE: o.mouse = false; break;
            case HEADLESS: headless = true; break;
            case SCRIPT: o.script_path = v; break;
            case SCALE:
                // Exactly one digit passes, so 08, 10 and +4 are refused, and subtracting '0' is
                // enough to convert: '4' gives 4.
                if (v.size() != 1 || v[0] < '1' || v[0] > '8')
                    usage_error("--scale " + v + ": give a whole number from 1 to 8.");
                o.scale = v[0] - '0';
                break;
            case FULLSCREEN: o.fullscreen = true; break;
            case MUTE: o.sound = false; break;
            case SHOTS:
                // Tested here because getopt_long accepts an empty word as a value.
                if (v.empty()) usage_error("--shots needs a folder.");
                o.shots_dir = v;
                break;
            case UNATTENDED: unattended = true; break;
            case TARGET: {
                Target t;
                std::string error;
                // The target is parsed at once, so a malformed one stops the launcher before any
                // drive is mapped.
                if (!parse_target(v, &t, &error)) usage_error(error);
                o.target = t;
                break;
            }
            case JSON: o.json = true; break;
            case VERIFY: verify = true; break;
            case DEMO: o.demo = true; break;
            case CONFIG: o.config_path = v; break;
            case NO_CONFIG: o.no_config = true; break;
            case DOSBOX_CONF: o.dosbox_conf = v; break;
        }
    }
    // GNU getopt_long moves plain words behind the options as it goes, so the installer may stand
    // before or after them. What is left from optind on is not an option.
    if (optind < argc) o.installer = argv[optind++];
    if (optind < argc)
        usage_error("a second installer file \"" + std::string(argv[optind]) + "\" after \"" +
                    o.installer + "\": name one installer file.");

    if (unattended && verify) usage_error("--verify writes nothing; leave out --unattended.");
    // --headless may accompany either of the other two and then changes nothing, as it is tested
    // last.
    o.mode = verify       ? Mode::verify
             : unattended ? Mode::unattended
             : headless   ? Mode::headless
                          : Mode::window;

    // Options that the chosen mode would ignore.
    const char* mode_name = verify ? "--verify" : unattended ? "--unattended" : "--headless";
    // Refused instead of ignored, so that --headless --mute does not look as if it had an effect.
    // For the window mode_name is never used, so its fallback to --headless does no harm.
    if (o.mode != Mode::window)
        for (int id : {SCALE, FULLSCREEN, MUTE, SHOTS})
            if (given.count(id))
                usage_error(dashed(id) + " belongs to the window, and " + mode_name +
                            " runs without one; leave out " + dashed(id) + ".");
    if (given.count(TARGET) && o.mode != Mode::unattended && o.mode != Mode::verify)
        usage_error("--target goes with --unattended. --verify takes it too.");
    if (given.count(SCRIPT) && o.mode == Mode::unattended)
        usage_error("--unattended presses the keys itself; leave out --script.");
    if (given.count(SCRIPT) && o.mode == Mode::verify)
        usage_error("--verify runs no installer; leave out --script.");
    if (given.count(JSON) && o.mode != Mode::unattended)
        usage_error("--json goes with --unattended.");
    if (given.count(NO_MOUSE) && o.mode == Mode::verify)
        usage_error("--verify runs no installer; leave out --no-mouse.");
    if (o.demo && o.mode == Mode::verify)
        usage_error("--demo installs into a fresh copy; there is nothing to verify there.");
    // Only drives from the command line are tested; the launcher itself skips those of the
    // configuration file in a demo run. If both an installer and drives were given, the message
    // names the installer file.
    if (o.demo && (!o.installer.empty() || !o.drives.empty() || !o.dosbox_conf.empty()))
        usage_error("--demo brings its own installer file and drive C:; leave out " +
                    std::string(!o.installer.empty() ? "the installer file" : "the drives") + ".");
    // Uses the count, so even --config with an empty name conflicts with --no-config.
    if (o.no_config && given.count(CONFIG))
        usage_error("--no-config and --config FILE contradict each other; give one.");
    return o;
}

}  // namespace host
