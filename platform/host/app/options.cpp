#include "options.h"

#include <ctype.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>

#include "exit_codes.h"
#include "option_table.h"
#include "outcome_line.h"
#include "text.h"

namespace host {
namespace {
// --json is on the command line: a refusal gives its object too.
bool refusal_as_json = false;
}  // namespace
}  // namespace host

namespace host {

namespace {

const char USAGE_HEAD[] =
    "Usage: 3dfxwrec [OPTIONS] [INSTALLER]\n"
    "Runs the installer file INSTALLER (default: 3DfxWrec.exe in the working directory)\n"
    "on a model PC with EGA graphics, keyboard, mouse and DOS drives.\n"
    "\n";

const char USAGE_TAIL[] =
    "\n"
    "The patch's own files come from your copy of 3DfxWrec.exe, or from a build\n"
    "with -DPAYLOAD_DIR; the demo installer carries stand-in files and says so.\n"
    "The program opens 3DfxWrec.exe in its current directory: the mapped drive and\n"
    "directory that hold INSTALLER under that name are current; otherwise A: holds it.\n"
    "Settings (drives, scale, full screen, mute, pictures, installer) are kept in\n"
    "$XDG_CONFIG_HOME/3dfxwrec/3dfxwrec.conf (~/.config/...); options override them.\n"
    "In the window: Alt+Enter toggles full screen, Ctrl+F5 saves the picture as a PNG.\n"
    "With --unattended, one line on standard output says how the run ended.\n";

// What getopt_long reads, made from the table once.
const struct option* long_options() {
    static std::vector<struct option> table;
    if (table.empty()) {
        for (const OptionRow& r : option_rows())
            if (*r.name)
                table.push_back({r.name, *r.arg ? required_argument : no_argument, nullptr, r.id});
        table.push_back({nullptr, 0, nullptr, 0});
    }
    return table.data();
}

// getopt_long's short options, made from the table once: ':' first, so that
// a missing argument is told from an unknown option, and ':' after a letter
// whose option takes a value.
const char* short_options() {
    static std::string letters;
    if (letters.empty()) {
        letters = ":";
        for (const OptionRow& r : option_rows())
            if (r.short_name) letters += std::string(1, r.short_name) + (*r.arg ? ":" : "");
    }
    return letters.c_str();
}

// The option that getopt_long's answer `c` stands for: a short letter is its row's.
int option_id(int c) {
    for (const OptionRow& r : option_rows())
        if (r.short_name && r.short_name == c) return r.id;
    return c;
}

std::string dashed(int id) { return host::dashed(*option_row(id)); }

void print_help() {
    fputs(USAGE_HEAD, stdout);
    fputs(options_help().c_str(), stdout);
    fputs(USAGE_TAIL, stdout);
    printf("Exit code:\n");
    for (const ExitCodeText& e : EXIT_CODE_TEXTS) printf("  %4d %s\n", e.code, e.text);
}

// The long options that `word` (after "--", before any "=") abbreviates.
std::vector<const OptionRow*> options_named(const std::string& word) {
    std::vector<const OptionRow*> out;
    for (const OptionRow& r : option_rows())
        if (*r.name && std::string(r.name).compare(0, word.size(), word) == 0) {
            if (word == r.name) return {&r};
            out.push_back(&r);
        }
    return out;
}

// The sentence for a word that getopt_long refused (c is '?' or ':').
[[noreturn]] void refuse_word(const std::string& word, int c) {
    const OptionRow* row = option_row(option_id(optopt));
    if (c == ':' && row) usage_error(word + " needs " + row->wanted + ".");
    if (word.compare(0, 2, "--") != 0) {
        if (optopt && optopt < 256)
            usage_error(std::string("unknown option -") + (char)optopt + ".");
        usage_error("unknown option " + word + ".");
    }
    size_t eq = word.find('=');
    std::vector<const OptionRow*> named = options_named(word.substr(2, eq - 2));
    if (named.size() == 1 && eq != std::string::npos && !*named[0]->arg)
        usage_error(word + ": " + dashed(*named[0]) + " takes no value.");
    if (named.size() > 1) {
        std::vector<std::string> names;
        for (const OptionRow* r : named) names.push_back(dashed(*r));
        usage_error(word.substr(0, eq) + " is an abbreviation of more than one option: " +
                    join_with_and(names) + "; write more of it.");
    }
    usage_error("unknown option " + word + ".");
}

// The value of --drive: X=DIR.
MappedDrive drive_value(const std::string& v, const std::vector<MappedDrive>& drives) {
    if (v.size() < 3 || v[1] != '=' || !isalpha((unsigned char)v[0]))
        usage_error("--drive " + v +
                    ": write the drive letter, '=' and the folder, as in C=path/to/folder.");
    char letter = (char)toupper((unsigned char)v[0]);
    for (const MappedDrive& d : drives)
        if (d.letter == letter) usage_error(std::string("drive ") + letter + ": is mapped twice.");
    return {letter, v.substr(2), false, ""};
}

// Which flags chose the mode: --verify over --unattended over --headless.
struct ModeFlags {
    bool headless = false, unattended = false, verify = false;
};

void take_option(int c, const std::string& v, Options* o, ModeFlags* m) {
    std::string error;
    switch (c) {
        case OPT_HELP: print_help(); exit(0);
        case OPT_VERSION: puts("3dfxwrec " VERSION_TEXT); exit(0);
        case OPT_DRIVE: o->drives.push_back(drive_value(v, o->drives)); break;
        case OPT_NO_MOUSE: o->mouse = false; break;
        case OPT_HEADLESS: m->headless = true; break;
        case OPT_SCRIPT: o->script_path = v; break;
        case OPT_SCALE: {
            int n;
            if (!parse_scale(v, &n, &error)) usage_error("--scale " + v + ": " + error);
            o->scale = n;
            break;
        }
        case OPT_FULLSCREEN: o->fullscreen = true; break;
        case OPT_MUTE: o->sound = false; break;
        case OPT_SHOTS:
            if (v.empty()) usage_error("--shots needs a folder.");
            o->shots_dir = v;
            break;
        case OPT_UNATTENDED: m->unattended = true; break;
        case OPT_TARGET: {
            Target t;
            if (!parse_target(v, &t, &error)) usage_error(error);
            o->target = t;
            break;
        }
        case OPT_JSON:
            o->json = true;
            refusal_as_json = true;
            break;
        case OPT_VERIFY: m->verify = true; break;
        case OPT_DEMO: o->demo = true; break;
        case OPT_CONFIG: o->config_path = v; break;
        case OPT_NO_CONFIG: o->no_config = true; break;
        case OPT_DOSBOX_CONF:
            o->dosbox_conf = v;
            o->find_dosbox_conf = v.empty();
            break;
    }
}

const char* mode_option(Mode m) {
    switch (m) {
        case Mode::verify: return "--verify";
        case Mode::unattended: return "--unattended";
        case Mode::headless: return "--headless";
        case Mode::window: break;
    }
    return "the window";
}

unsigned mode_bit(Mode m) {
    switch (m) {
        case Mode::verify: return IN_VERIFY;
        case Mode::unattended: return IN_UNATTENDED;
        case Mode::headless: return IN_HEADLESS;
        case Mode::window: break;
    }
    return IN_WINDOW;
}

// Why `row`'s option cannot go with mode `m`.
std::string refusal(const OptionRow& row, Mode m) {
    std::string name = dashed(row);
    if (row.modes == IN_WINDOW)
        return name + " belongs to the window, and " + mode_option(m) +
               " runs without one; leave out " + name + ".";
    if (m == Mode::verify) return "--verify runs no installer; leave out " + name + ".";
    if (m == Mode::unattended)
        return "--unattended presses the keys itself; leave out " + name + ".";
    std::string with;
    for (Mode w : {Mode::window, Mode::headless, Mode::unattended, Mode::verify})
        if (row.modes & mode_bit(w))
            with += std::string(with.empty() ? "" : " or ") + mode_option(w);
    return name + " goes with " + with + ".";
}

// Options that the chosen mode would ignore, and those that contradict each other.
void refuse_what_the_mode_ignores(const Options& o, const std::map<int, int>& given) {
    for (const auto& g : given) {
        const OptionRow& row = *option_row(g.first);
        if (!(row.modes & mode_bit(o.mode))) usage_error(refusal(row, o.mode));
    }
    if (o.demo &&
        (!o.installer.empty() || !o.drives.empty() || !o.dosbox_conf.empty() || o.find_dosbox_conf))
        usage_error("--demo brings its own installer file and drive C:; leave out " +
                    std::string(!o.installer.empty() ? "the installer file" : "the drives") + ".");
    if (o.no_config && given.count(OPT_CONFIG))
        usage_error("--no-config and --config FILE contradict each other; give one.");
}

}  // namespace

namespace {

[[noreturn]] void refuse(const std::string& what) {
    if (refusal_as_json) {
        RunOutcome o;
        o.code = EXIT_USAGE;
        o.ending = "Refused";
        o.line = "Refused: " + what;
        print_outcome(o, true);
    }
    exit(EXIT_USAGE);
}

}  // namespace

void usage_error(const std::string& what) {
    fflush(stdout);
    fprintf(stderr, "3dfxwrec: %s\nRun 3dfxwrec --help for the options.\n", what.c_str());
    refuse(what);
}

void setup_error(const std::string& what) {
    fflush(stdout);
    fprintf(stderr, "3dfxwrec: %s\n", what.c_str());
    refuse(what);
}

Options parse_command_line(int argc, char** argv) {
    Options o;
    std::map<int, int> given;  // how often each option was given
    ModeFlags m;
    // Known before any option is read, so that the refusal of one before it
    // is an object too.
    for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i)
        if (std::string(argv[i]) == "--json") refusal_as_json = true;
    opterr = 0;
    optind = 1;
    for (;;) {
        int before = optind;
        int c = option_id(getopt_long(argc, argv, short_options(), long_options(), nullptr));
        if (c == -1) break;
        if (c == ':' && optopt == OPT_DOSBOX_CONF) {  // last on the line: look for DOSBox's own
            c = OPT_DOSBOX_CONF;
            optarg = nullptr;
        }
        if (c == '?' || c == ':')
            // getopt_long has moved past the word it refused (or not, for a
            // short option inside a group): name the word it was looking at.
            refuse_word(argv[optind > before ? optind - 1 : before], c);
        if (++given[c] > 1 && !option_row(c)->repeatable)
            usage_error(dashed(c) + " is given twice; give it once.");
        take_option(c, optarg ? optarg : "", &o, &m);
    }
    if (optind < argc) o.installer = argv[optind++];
    if (optind < argc)
        usage_error("a second installer file \"" + std::string(argv[optind]) + "\" after \"" +
                    o.installer + "\": name one installer file.");
    o.mode = m.verify       ? Mode::verify
             : m.unattended ? Mode::unattended
             : m.headless   ? Mode::headless
                            : Mode::window;
    refuse_what_the_mode_ignores(o, given);
    return o;
}

}  // namespace host
