// build/3dfxwrec: switches the model PC on, maps its drives, picks the
// front-end and runs the program. The options belong to the model PC; the
// program itself reads none.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config_file.h"
#include "demo_drive.h"
#include "demo_guard.h"
#include "dos_fs.h"
#include "exit_codes.h"
#include "headless.h"
#include "install.h"
#include "installer_file.h"
#include "installer_place.h"
#include "leftover.h"
#include "options.h"
#include "outcome_line.h"
#include "pc.h"
#include "read_only_drives.h"
#include "result_end.h"
#include "run_control.h"
#include "script.h"
#include "stop_settle.h"
#include "unattended.h"
#include "verify.h"
#if HAVE_WINDOW
#include "shots_folder.h"
#include "window_module.h"
#include "text.h"
#endif

// Declared outside namespace host. A run can also end by a RunAborted exception, which main turns
// into an exit code.
int program_main();

namespace {

using namespace host;

void remove_scratch() {
    // The drives hold their folders open, and Windows removes no open folder.
    drives_reset();
    remove_installer_scratch();
    remove_demo_copy();
}

bool has_drive(const std::vector<MappedDrive>& drives, char letter) {
    for (const MappedDrive& d : drives)
        if (d.letter == letter) return true;
    return false;
}

// The drives of a DOSBox configuration, under those of the command line.
void apply_dosbox_conf(Options* o) {
    std::string error;
    if (o->find_dosbox_conf) {
        if (!find_dosbox_conf(&o->dosbox_conf, &error)) setup_error(error);
        fprintf(stderr, "3dfxwrec: following the mount lines of %s.\n", o->dosbox_conf.c_str());
    }
    if (o->dosbox_conf.empty()) return;
    std::string text;
    if (!read_config_text(o->dosbox_conf, "DOSBox configuration", &text, &error))
        setup_error(error);
    std::vector<std::string> notes;
    std::vector<MappedDrive> from_dosbox = dosbox_mounts(text, o->dosbox_conf, &notes);
    for (const std::string& n : notes) fprintf(stderr, "3dfxwrec: %s\n", n.c_str());
    for (const MappedDrive& d : from_dosbox)
        if (!has_drive(o->drives, d.letter)) o->drives.push_back(d);
}

// The configuration file's settings, under those of the command line.
void apply_config_file(Options* o) {
    if (o->no_config) return;
    std::string path = o->config_path.empty() ? default_config_path() : o->config_path;
    if (o->config_path.empty() && access(path.c_str(), F_OK) != 0) return;  // none kept yet
    std::string text, error;
    if (!read_config_text(path, "configuration file", &text, &error)) setup_error(error);
    const std::string base = folder_of(path, ".");
    Settings s;
    if (!parse_config(text, path, base, &s, &error)) setup_error(error);
    if (!o->demo) {
        for (const MappedDrive& d : s.drives)
            if (!has_drive(o->drives, d.letter)) o->drives.push_back(d);
        if (o->installer.empty() && !s.installer.empty()) {
            if (access(s.installer.c_str(), F_OK) != 0)
                setup_error(s.installer_where + "there is no installer file " + s.installer +
                            "; correct the installer line, or name the file on the command line.");
            o->installer = s.installer;
        }
    }
    if (o->mode != Mode::window) return;  // the rest belongs to the window
    if (!o->scale && s.scale) o->scale = s.scale;
    if (!o->fullscreen && s.fullscreen) o->fullscreen = s.fullscreen;
    if (!o->sound && s.mute) o->sound = !*s.mute;
    if (!o->shots_dir && s.shots_dir) o->shots_dir = s.shots_dir;
}

// A bad script or installer file stops us before the run starts.
Script load_the_script(const Options& o) {
    Script script;
    std::string error;
    if (!o.script_path.empty() && !load_script(o.script_path, &script, &error)) setup_error(error);
    return script;
}

InstallerFile open_installer(const Options& o) {
    InstallerFile installer;
    std::string error;
    if (!read_installer_file(o.installer.empty() ? default_installer_path() : o.installer,
                             &installer, &error))
        setup_error(error);
    if (installer.demo)
        fprintf(stderr, "3dfxwrec: %s holds the demo payload, stand-in files, not the patch.\n",
                installer.path.c_str());
    return installer;
}

// Maps the drives onto their folders; a folder's error names the line that gave it.
void map_drives(const Options& o) {
    std::string read_only;
    for (const MappedDrive& d : o.drives) {
        std::string error;
        if (!drives_map(d.letter, expand_home(d.dir), &error)) setup_error(d.where + error);
        if (d.read_only) read_only += d.letter;
    }
    set_read_only_drives(read_only);
    if (o.drives.empty())
        fprintf(stderr,
                "3dfxwrec: no drive is mapped, so the installer finds no game on C:, D: or E:. "
                "Map the game's drive with --drive C=FOLDER.\n");
    for (const MappedDrive& d : o.drives)
        if (d.read_only && o.target && o.mode == Mode::unattended && o.target->drive == d.letter)
            fprintf(stderr,
                    "3dfxwrec: %sdrive %c: is a CD-ROM, read-only: the patch cannot be "
                    "installed there.\n",
                    d.where.c_str(), d.letter);
}

// With --json the program's console output goes to standard error, so
// that standard output holds the one object alone.
void set_standard_output_aside() {
    int saved = dup(1);
    FILE* out = saved >= 0 ? fdopen(saved, "w") : nullptr;
    if (!out || dup2(2, 1) < 0) setup_error("cannot set standard output aside for --json.");
    set_outcome_stream(out);
}

// The window unless --headless or --unattended asks otherwise (or it is
// not built in).
void open_frontend(const Options& o, const Script& script,
                   [[maybe_unused]] const InstallerFile& installer) {
    switch (o.mode) {
        case Mode::unattended: use_unattended(o.target); break;
        case Mode::window:
#if HAVE_WINDOW
        {
            WindowOptions w;
            w.scale = o.scale.value_or(0);
            w.sound = o.sound.value_or(true);
            w.fullscreen = o.fullscreen.value_or(false);
            w.shots_dir = o.shots_dir ? expand_home(*o.shots_dir) : default_shots_folder();
            if (installer.demo) w.title = "3DfxWrec: demo payload, not the patch";
            std::string error;
            if (!window_module_open(w, script, &error)) setup_error(error);
            break;
        }
#endif
        case Mode::headless:
        case Mode::verify:
            // Without a script nothing will ever type: like an empty script.
            use_headless(script, true);
            break;
    }
}

// Runs the program to its end or its stop; the exit code.
int run_program(const Options& o, const InstallerFile& installer) {
    int code;
    try {
        code = program_main();
        begin_wind_down();
        if (o.mode == Mode::unattended) code = unattended_finish(code, installer, o.json);
#if HAVE_WINDOW
        // A key ended the result screen: the line that a close there gives.
        if (o.mode == Mode::window && reported_result() >= 0) {
            fflush(stdout);
            fprintf(stderr, "3dfxwrec: %s\n", result_screen_end("a key was pressed").c_str());
        }
#endif
    } catch (const RunAborted& e) {
        SettleReport settled = settle_stopped_run();
        fflush(stdout);
        fprintf(stderr, "3dfxwrec: %s%s\n", e.why.c_str(), settle_words(settled).c_str());
        code = e.exit_code;
        if (o.mode == Mode::unattended) unattended_stopped(code, installer, o.json, settled);
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse_command_line(argc, argv);
    atexit(remove_scratch);
    if (o.demo) {
        std::string folder, error;
        if (!copy_demo_drive(&folder, &error)) setup_error(error);
        o.installer = folder + "/" INSTALLER_NAME;
        o.drives = {{'C', folder + "/C", false, ""}};
    }
    apply_dosbox_conf(&o);
    apply_config_file(&o);
    Script script = load_the_script(o);
    InstallerFile installer = open_installer(o);

    machine_reset();
    drives_reset();
    map_drives(o);
    if (o.mode == Mode::verify) {
        int code = run_verify(o.target, installer, o.json);
        remove_scratch();
        return code;
    }
    {
        std::string error;
        if (!place_installer(installer.path, o.drives, &error)) setup_error(error);
    }
    // The program locks the game directory before its copy changes anything
    // there: the settle of a stopped run looks there, and a demo installer
    // stops before it would replace a file.
    files_set_lock_hook([&installer](const std::string& dir) {
        note_copy_dir(dir);
        refuse_demo_over_files(installer, dir);
    });
    mouse_set_installed(o.mouse);
    catch_stop_signals();
    set_stop_settle(install_interrupted);
    set_settle_probe({[](const std::string& dir) { return journal_in(dir); }, blocking_file,
                      [](char phase) { return bool(INSTALL_COMPLETES(phase)); }});
    if (o.json) set_standard_output_aside();
    open_frontend(o, script, installer);

    int code = run_program(o, installer);
#if HAVE_WINDOW
    window_module_close();
#endif
    fflush(stdout);
    remove_scratch();
    return code;
}
