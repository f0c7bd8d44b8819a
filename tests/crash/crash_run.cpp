#include "crash_run.h"

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "exit_codes.h"
#include "install_fixture.h"
#include "install_layout.h"
#include "scratch_dir.h"
#include "shell.h"
#include "syscall_fault.h"

namespace fs = std::filesystem;

namespace crash {

namespace {

// The older files: each its own case of host name, mode and owner, all of
// which the new file that replaces it must keep.
struct OldFile {
    const char* host_name;  // below the game directory
    unsigned mode;
};
const OldFile OLD_FILES[PAYLOAD_FILES] = {
    {"VOODO2C.EXE", 0644},
    {"Data/Keyboard.COK", 0600},
    {"Data/64x48x8/Fonts/NEWBIGGR.PIX", 0640},
    {"Data/64x48x8/Fonts/NewBiggr.txt", 0660},
    {"Data/PixelMap/Smoke.pix", 0664},
    {"Data/Races/VOODOO.TXT", 0700},
    {"WREC3DFX.BAT", 0750},
    {"Wrec_faq.txt", 0755},
    {"3DFX_FAQ.TXT", 0620},
    {"wrec_faq.htm", 0604},
};

// The user's own files, beside the game directory and in it; the second has
// a name of the installer's own kind, outside the game directory.
const char* const USER_FILES[] = {"C/AUTOEXEC.BAT", "C/Games/WRNEW000.$$$",
                                  "C/Games/Wreck/Wreck.cfg", "C/Games/Wreck/Data/Races/MyRace.txt"};

void put(const std::string& path, const std::string& bytes, unsigned mode, int owner) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    if (owner >= 0 && geteuid() == 0 && chown(path.c_str(), owner, owner + 1000) != 0)
        throw std::runtime_error("cannot give " + path + " its owner");
    if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot set the mode of " + path);
}

std::string strip_metadata(const std::string& line) { return line.substr(0, line.find(", mode")); }

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// A listing without extended attributes.
std::map<std::string, std::string> no_xattrs(const std::map<std::string, std::string>& l) {
    std::map<std::string, std::string> b;
    for (const auto& [path, what] : l) b[path] = what.substr(0, what.find(" | "));
    return b;
}

// A listing by lower-case path, without modes and owners.
std::map<std::string, std::string> bytes_only(const std::map<std::string, std::string>& l) {
    std::map<std::string, std::string> b;
    for (const auto& [path, what] : l) b[lower(path)] = strip_metadata(what);
    return b;
}

// The first few differences of two listings.
std::string differences(const std::map<std::string, std::string>& got,
                        const std::map<std::string, std::string>& want, int most = 4) {
    std::string d;
    int n = 0;
    for (const auto& [path, what] : got) {
        auto w = want.find(path);
        if (w != want.end() && w->second == what) continue;
        if (n++ < most)
            d += "; " + path +
                 (w == want.end() ? " should not be there (" + what + ")"
                                  : " holds " + what + ", not " + w->second);
    }
    for (const auto& [path, what] : want)
        if (!got.count(path) && n++ < most) d += "; " + path + " is missing";
    return d;
}

// What differs between `got` and the nearer of `a` (called `a_name`) and
// `b`: "" when it equals one, else a fault: "xattr" when only extended
// attributes differ, "metadata" when only a host name's case, a mode or an
// owner, else "mixed".
std::string nearest(const std::map<std::string, std::string>& got,
                    const std::map<std::string, std::string>& a, const char* a_name,
                    const std::map<std::string, std::string>& b, const char* b_name) {
    if (got == a || got == b) return "";
    const auto x = no_xattrs(got);
    if (x == no_xattrs(a) || x == no_xattrs(b)) {
        const bool near_a = x == no_xattrs(a);
        return std::string("xattr: all ") + (near_a ? a_name : b_name) +
               " but an extended attribute differs" + differences(got, near_a ? a : b);
    }
    const auto n = bytes_only(got);
    if (n == bytes_only(a) || n == bytes_only(b)) {
        const bool near_a = n == bytes_only(a);
        return std::string("metadata: all ") + (near_a ? a_name : b_name) +
               " but a host name's case, a mode or an owner changed" +
               differences(got, near_a ? a : b);
    }
    return std::string("mixed: neither all ") + a_name + " nor all " + b_name + "; against the " +
           a_name + differences(got, a, 3) + "; against the " + b_name + differences(got, b, 3);
}

}  // namespace

std::string game_fault(const std::map<std::string, std::string>& got, const Expected& e) {
    if (got == e.old_game || got == e.new_game) return "";
    for (const auto& [path, what] : got) {
        const std::string name = fs::path(path).filename().string();
        if (name.size() == 12 && name.compare(0, 2, "WR") == 0 && name.compare(8, 4, ".$$$") == 0)
            return "leftover: " + path + " is left" + differences(got, e.new_game);
    }
    return nearest(got, e.old_game, "old", e.new_game, "new");
}

namespace {

std::string line_of(const LauncherResult& r) {
    std::string s = r.out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return "exit " + std::to_string(r.exit_code) + ", \"" + s + "\"";
}

}  // namespace

const std::string& plain_installer() {
    static const std::string bytes = [] {
        const std::string& built = built_installer();
        if (built.size() != INSTALLER_LENGTH ||
            built.compare(DEMO_MARK_OFFSET, DEMO_MARK_LENGTH, DEMO_MARK) != 0)
            return built;
        // The same program and payload, built again without the mark.
        ScratchDir tmp;
        std::ofstream(tmp / "front.bin", std::ios::binary) << built.substr(0, PAYLOAD_OFFSET);
        int code = -1;
        const std::string out =
            shell(std::string(TEST_BINARY_DIR "/tools/mkinstaller build --payload " TEST_BINARY_DIR
                                              "/payload-standin --front ") +
                      (tmp / "front.bin") + " --out " + (tmp / "plain.exe") + " 2>&1",
                  &code);
        if (code != 0) throw std::runtime_error("mkinstaller: " + out);
        return read_host_file(tmp / "plain.exe");
    }();
    return bytes;
}

void lay_out(const Scenario& s, const std::string& root) {
    put(root + "/" INSTALLER_NAME, plain_installer(), 0644, -1);
    for (const char* d : {"Data/PixelMap", "Data/Races", "Data/64x48x8/Fonts"})
        fs::create_directories(root + "/" + GAME + "/" + d);
    for (const char* u : USER_FILES) put(root + "/" + u, std::string("the user's ") + u, 0644, -1);
    if (!s.old_files) return;
    for (int i = 0; i < PAYLOAD_FILES; ++i)
        put(root + "/" + GAME + "/" + OLD_FILES[i].host_name,
            "an older " + std::string(files[i].name) + "\r\n", OLD_FILES[i].mode, 1001 + i);
}

LauncherResult run_installer(const Scenario& s, const std::string& root, RunKind kind,
                             const std::string& log) {
    const std::string resolved = fs::canonical(root).string();
    auto in_child = [&] {
        if (kind == RunKind::settle) {
            // Room for the journal, not for the first new file.
            struct rlimit lim = {4096, 4096};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (s.no_noreplace_renames) fail_syscall(__NR_renameat2, EINVAL);
    };
    std::vector<std::string> env;
    if (kind == RunKind::record) {
        env = {std::string("LD_PRELOAD=") + CRASH_PRELOAD, "CRASH_TRACE_ROOT=" + resolved,
               "CRASH_TRACE_LOG=" + log,
               // A sanitized launcher finds the recorder loaded before its runtime.
               "ASAN_OPTIONS=verify_asan_link_order=0"};
        if (s.refuse_rename) env.push_back(std::string("CRASH_FAIL_RENAME_TO=") + s.refuse_rename);
    }
    LauncherRun run = start_launcher({"--unattended", "--drive", "C=" + resolved + "/C"},
                                     std::nullopt, resolved, "", -1, in_child, env);
    return finish_launcher(run);
}

std::string check_state(const Scenario& s, const Tree& state, const Expected& e) {
    ScratchDir dir;
    materialise(state, dir.path());
    const LauncherResult settle = run_installer(s, dir.path(), RunKind::settle);
    Tree t = scan(dir.path());
    if (listing(t, GAME, false) != e.outside)
        return "outside: the settling run changed files outside the game directory" +
               differences(listing(t, GAME, false), e.outside);
    // Its own copy fails; what it found is undone or, where an earlier run
    // had placed its files, completed, which it may report as installed.
    const bool installed = settle.exit_code == host::EXIT_INSTALLED;
    if (settle.exit_code != host::EXIT_UNPACK_ERROR && !installed)
        return "blocked: the settling run ended with " + line_of(settle) + " (" +
               (settle.err.empty() ? "" : settle.err.substr(0, 200)) + ")";
    const std::string settled = game_fault(listing(t, GAME, true), e);
    if (!settled.empty()) return settled;
    if (installed && listing(t, GAME, true) != e.new_game)
        return "mixed: the settling run said installed over the old files";

    const LauncherResult full = run_installer(s, dir.path(), RunKind::full);
    t = scan(dir.path());
    if (listing(t, GAME, false) != e.outside)
        return "outside: the install changed files outside the game directory" +
               differences(listing(t, GAME, false), e.outside);
    if (full.exit_code != host::EXIT_INSTALLED)
        return "not installed: the install after the settling run ended with " + line_of(full);
    const std::string fault = nearest(listing(t, GAME, true), e.new_game, "new", e.new_game, "new");
    return fault.empty() ? "" : fault + "; after the install that followed";
}

std::string replaced_fault(const Expected& e) {
    std::string d;
    for (const auto& [path, what] : e.old_game) {
        auto n = e.new_game.find(path);
        if (n == e.new_game.end())
            d += "; " + path + " is not there under that name";
        else if (n->second.substr(n->second.find(", mode")) != what.substr(what.find(", mode")))
            d += "; " + path + " became" + n->second.substr(n->second.find(", mode") + 1) +
                 ", not" + what.substr(what.find(", mode") + 1);
    }
    return d.empty() ? "" : "metadata: a whole run did not keep what it replaced" + d;
}

std::string fault_kind(const std::string& message) { return message.substr(0, message.find(':')); }

}  // namespace crash
