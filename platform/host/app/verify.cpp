#include "verify.h"

#include <stdio.h>

#include "dos_fs.h"
#include "game_files.h"
#include "leftover.h"
#include "options.h"
#include "outcome_line.h"
#include "stop_settle.h"

namespace host {

namespace {

// What --verify found, for the lines or the object.
struct Verdict {
    int code = EXIT_NOT_PATCHED;
    std::string ending;  // the summary's first words
    std::string summary;
    std::string dir, host;  // the game directory and its host folder
    std::vector<GameFile> files;
    std::vector<const char*> states;
    std::string journal;                 // the leftover journal's DOS name, "" for none
    std::vector<std::string> sentences;  // what an earlier run left, and what to do
    std::string stops;  // what would stop an install before it writes, "" for nothing
};

void print_object(const Verdict& v, bool demo) {
    std::string files;
    for (size_t i = 0; i < v.files.size(); ++i)
        files += std::string(i ? "," : "") + "{\"name\":" + json_string(v.files[i].dos_name) +
                 ",\"host\":" + json_string(v.files[i].host_path) +
                 ",\"state\":" + json_string(v.states[i]) + "}";
    std::string notes;
    for (const std::string& s : v.sentences) notes += (notes.empty() ? "" : ",") + json_string(s);
    printf(
        "{\"code\":%d,\"ending\":%s,\"line\":%s,\"dos_target\":%s,\"host_target\":%s,"
        "\"files\":[%s],\"journal\":%s,\"notes\":[%s],\"stops\":%s,\"demo\":%s}\n",
        v.code, json_string(v.ending).c_str(), json_string(v.summary).c_str(),
        json_string(v.dir).c_str(), json_string(v.host).c_str(), files.c_str(),
        v.journal.empty() ? "null" : json_string(v.journal).c_str(), notes.c_str(),
        v.stops.empty() ? "null" : json_string(v.stops).c_str(), demo ? "true" : "false");
}

}  // namespace

int run_verify(const std::optional<Target>& target, const InstallerFile& installer, bool json) {
    if (!installer.has_table)
        setup_error("the installer file " + installer.path +
                    " has no check table of its payload, so its files cannot be told apart "
                    "from others; --verify needs an installer built with that table.");
    Verdict v;
    v.dir = target ? std::string(1, target->drive) + ":\\" + target->path : search_game_directory();
    if (v.dir.empty()) {
        v.ending = "Not found";
        v.summary = "Not found: no game directory on C:, D: or E:. " + search_sentence() +
                    " Name the game's directory with --target X:\\DIR.";
        if (json)
            print_object(v, installer.demo);
        else
            printf("%s\n", v.summary.c_str());
        fflush(stdout);
        return v.code;
    }
    // A named directory that the program's test does not take: why.
    const std::string not_the_game = target ? not_the_game_sentence(v.dir) : "";
    if (!not_the_game.empty()) v.sentences.push_back(not_the_game);
    // The demo's files match its own table, but they are stand-ins: never "patched".
    const char* matching = installer.demo ? "demo payload" : "patched";
    int patched = 0;
    v.files = check_game_files(v.dir, installer);
    for (const GameFile& f : v.files) {
        v.states.push_back(f.state == FileState::patched ? matching
                           : f.state == FileState::other ? "other content"
                                                         : "missing");
        patched += f.state == FileState::patched;
    }
    v.host = drives_host_path(v.dir.c_str());
    std::string where = v.dir + (v.host.empty() ? "" : ", host folder " + v.host);
    const std::string counted = std::to_string(patched) + " of " + std::to_string(PAYLOAD_FILES);
    v.ending = installer.demo             ? "Demo payload"
               : patched == PAYLOAD_FILES ? "Patched"
                                          : "Not patched";
    v.summary = installer.demo
                    ? v.ending + ": " + counted + " files hold the demo's stand-ins in " + where +
                          ", not the patch."
                    : v.ending + ": " + counted + " files patched in " + where + ".";
    // What an earlier run left there, and what the next run does with it.
    uint16_t asides = 0;
    const char left = journal_in(v.dir, &asides);
    if (left) {
        const char on_disk = left == '?' ? journal_phase(v.dir) : left;
        if (on_disk) v.journal = journal_dos_name(v.dir, on_disk);
        v.sentences.push_back(leftover_sentence(v.dir, left, asides));
    } else {
        for (const std::string& n : own_names_left(v.dir))
            v.sentences.push_back(own_name_sentence(n));
        // Asked as the install asks before it writes, so that the answer is
        // the one its outcome line gives (after a journal, the install
        // settles that first).
        const std::string stop = install_would_stop(v.dir);
        if (!stop.empty()) v.stops = "An install here would stop before it writes anything." + stop;
    }
    v.code = patched == PAYLOAD_FILES && !installer.demo ? EXIT_VERIFIED : EXIT_NOT_PATCHED;
    if (json) {
        print_object(v, installer.demo);
    } else {
        for (size_t i = 0; i < v.files.size(); ++i) {
            const GameFile& f = v.files[i];
            printf("%-14s %s%s%s\n", (std::string(v.states[i]) + ":").c_str(), f.dos_name.c_str(),
                   f.host_path.empty() ? "" : "  ", f.host_path.c_str());
        }
        printf("%s\n", v.summary.c_str());
        if (installer.demo)
            printf("The installer file is the demo: its payload is the stand-in, not the patch.\n");
        for (const std::string& s : v.sentences) printf("%s\n", s.c_str());
        if (!v.stops.empty()) printf("%s\n", v.stops.c_str());
    }
    fflush(stdout);
    return v.code;
}

}  // namespace host
