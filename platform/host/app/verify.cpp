#include "verify.h"

#include <stdio.h>

#include "dos_fs.h"
#include "game_files.h"
#include "leftover.h"
#include "options.h"

namespace host {

int run_verify(const std::optional<Target>& target, const InstallerFile& installer) {
    if (!installer.has_table)
        setup_error("the installer file " + installer.path +
                    " has no check table of its payload, so its files cannot be told apart "
                    "from others; --verify needs an installer built with that table.");
    std::string dir =
        target ? std::string(1, target->drive) + ":\\" + target->path : search_game_directory();
    if (dir.empty()) {
        printf("Not found: no game directory on C:, D: or E:; name it with --target X:\\DIR.\n");
        return EXIT_NOT_PATCHED;
    }
    // The demo's files match its own table, but they are stand-ins: never "patched".
    const char* matching = installer.demo ? "demo payload" : "patched";
    int patched = 0;
    for (const GameFile& f : check_game_files(dir, installer)) {
        const char* state = f.state == FileState::patched ? matching
                            : f.state == FileState::other ? "other content"
                                                          : "missing";
        patched += f.state == FileState::patched;
        printf("%-14s %s%s%s\n", (std::string(state) + ":").c_str(), f.dos_name.c_str(),
               f.host_path.empty() ? "" : "  ", f.host_path.c_str());
    }
    std::string host = drives_host_path(dir.c_str());
    std::string where = dir + (host.empty() ? "" : ", host folder " + host);
    if (installer.demo)
        printf("Demo payload: %d of %d files hold the demo's stand-ins in %s, not the patch.\n",
               patched, PAYLOAD_FILES, where.c_str());
    else
        printf("%s: %d of %d files patched in %s.\n",
               patched == PAYLOAD_FILES ? "Patched" : "Not patched", patched, PAYLOAD_FILES,
               where.c_str());
    if (installer.demo)
        printf("The installer file is the demo: its payload is the stand-in, not the patch.\n");
    // What an earlier run left there, and what the next run does with it.
    uint16_t asides = 0;
    const char left = journal_in(dir, &asides);
    if (left) printf("%s\n", leftover_sentence(dir, left, asides).c_str());
    if (!left)
        for (const std::string& n : own_names_left(dir))
            printf("%s\n", own_name_sentence(n).c_str());
    fflush(stdout);
    return patched == PAYLOAD_FILES && !installer.demo ? EXIT_VERIFIED : EXIT_NOT_PATCHED;
}

}  // namespace host
