#include "session_run.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "chunk_hook.h"
#include "dos_fs.h"
#include "headless.h"
#include "install_fixture.h"
#include "pc.h"
#include "run_control.h"
#include "script.h"
#include "session_tree.h"
#include "video.h"

int program_main();

namespace fs = std::filesystem;

namespace support {

namespace {

// Exit codes of a session's child process besides 0.
constexpr int CHILD_BAD_SCRIPT = 20;
constexpr int CHILD_STOPPED = 21;     // the model ended the run: it did not end by itself
constexpr int CHILD_EXIT_CODE = 22;   // the program returned another exit code than 0
constexpr int CHILD_VIDEO_MODE = 23;  // the video mode at the end was not 03h
constexpr int CHILD_SET_UP = 24;

constexpr unsigned SESSION_TIMEOUT_S = 120;

// Lines of the child's log that say what went wrong start with this.
const char TAG[] = "stress: ";
// ... and the line that gives the number of chunks that the copy wrote.
const char CHUNKS_TAG[] = "chunks written: ";

[[noreturn]] void child_fail(int code, const std::string& why) {
    fprintf(stderr, "%s%s\n", TAG, why.c_str());
    fflush(stdout);
    fflush(stderr);
    _exit(code);
}

// The child: the launcher's steps (machine on, drives mapped, current
// directory, mouse driver, headless front-end with the script), then the
// program, then what the session must leave behind.
[[noreturn]] void run_child(const Session& s, const std::string& layout, const std::string& log) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(CHILD_SET_UP);
    close(fd);
    alarm(SESSION_TIMEOUT_S);

    host::Script script;
    std::string error;
    if (!host::parse_script(s.script, "session.script", &script, &error))
        child_fail(CHILD_BAD_SCRIPT, error);
    host::machine_reset();
    host::drives_reset();
    Drives d = drives_of(s);
    for (auto& [letter, dir] : d.mapped)
        if (!host::drives_map(letter, layout + "/" + dir, &error)) child_fail(CHILD_SET_UP, error);
    if (!host::drives_set_current(d.current, d.current_dir, &error))
        child_fail(CHILD_SET_UP, error);
    host::mouse_set_installed(s.mouse);
    host::use_headless(script, true);
    // Chunks written by the copy, for the figures of a run of many sessions.
    static uint32_t chunks = 0;
    set_chunk_hook([](uint32_t n) { chunks = n; });

    int code;
    try {
        code = program_main();
    } catch (const host::RunAborted& e) {
        child_fail(CHILD_STOPPED, "the run did not end by itself: " + e.why);
    }
    if (code != 0)
        child_fail(CHILD_EXIT_CODE, "the program ended with exit code " + std::to_string(code));
    REGS r = {};
    r.h.ah = 0x0F;
    int10(&r);
    if (r.h.al != 3)
        child_fail(CHILD_VIDEO_MODE, "the video mode at the end is " + std::to_string(r.h.al) +
                                         ", not 03h, the mode at the start");
    fprintf(stderr, "%s%u\n", CHUNKS_TAG, chunks);
    fflush(stdout);
    fflush(stderr);
    _exit(0);
}

std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// What the child's log says went wrong, or its last lines.
std::string log_reason(const std::string& log) {
    std::string text = read_text(log), tagged;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, strlen(TAG), TAG) == 0) tagged += line.substr(strlen(TAG)) + " ";
    if (!tagged.empty()) return tagged;
    if (text.size() > 3000) text = "..." + text.substr(text.size() - 3000);
    return text.empty() ? "(nothing in its log)" : "its log ends:\n" + text;
}

// Removes a session folder. Read-only files go with their writable folder;
// their own modes stay, since the installer file may be a hard link.
void force_remove(const std::string& dir) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (it->is_directory() && !it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
}

std::vector<std::string> drive_dirs(const Session& s) {
    std::vector<std::string> v;
    for (auto& [letter, dir] : drives_of(s).mapped) v.push_back(dir);
    return v;
}

struct Running {
    Session s;
    std::string folder, layout, log;
    Tree before;
};

std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

std::string save_replay(const Session& s, const std::string& dir) {
    force_remove(dir);
    fs::create_directories(dir);
    // The launcher never lets the demo replace the files that a session lays
    // out: sessions and replays take the installer without its mark.
    lay_out(s, dir + "/layout.orig", UNMARKED_INSTALLER);
    std::ofstream(dir + "/session.script", std::ios::binary) << s.script;

    Drives d = drives_of(s);
    std::string cmd = "exec " + shell_quote(LAUNCHER_PATH) + " --headless";
    for (auto& [letter, folder] : d.mapped)
        cmd += std::string(" --drive ") + letter + "=\"$here/layout/" + folder + "\"";
    if (!s.mouse) cmd += " --no-mouse";
    cmd += " --script \"$here/session.script\"";
    std::string sh =
        "#!/bin/sh\n"
        "# Replays random session " +
        std::to_string(s.seed) + ": " + place_name(s.place) +
        ".\n# Its drives are laid out afresh from layout.orig into layout, then the\n"
        "# launcher plays session.script on them from the installer's directory.\n"
        "set -e\n"
        "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
        "rm -rf \"$here/layout\"\n"
        "cp -a \"$here/layout.orig\" \"$here/layout\"\n"
        "cd \"$here/layout/" +
        d.cwd + "\"\n" + cmd + "\n";
    std::string path = dir + "/replay.sh";
    std::ofstream(path, std::ios::binary) << sh;
    chmod(path.c_str(), 0755);
    return path;
}

std::vector<Outcome> run_sessions(const std::vector<uint64_t>& seeds, const RunOptions& o) {
    // One copy of the installer file next to the sessions, so that each
    // layout can hard-link it instead of copying 1.7 MB: the one that a
    // replay by the launcher takes too.
    std::string installer = o.work_dir + "/3DfxWrec.exe";
    if (!fs::exists(installer)) fs::copy_file(UNMARKED_INSTALLER, installer);
    payload(0);  // read once here, not in every child

    std::vector<Outcome> out;
    std::map<pid_t, Running> running;
    size_t next = 0;
    int jobs = o.jobs < 1 ? 1 : o.jobs;

    auto finish = [&](Running& r, int status) {
        Outcome oc;
        oc.seed = r.s.seed;
        if (WIFSIGNALED(status)) {
            int sig = WTERMSIG(status);
            oc.problems.push_back(std::string("the session was killed by signal ") +
                                  strsignal(sig) +
                                  (sig == SIGALRM ? " (it ran longer than its time limit)" : "") +
                                  "; " + log_reason(r.log));
        } else if (WEXITSTATUS(status) != 0) {
            oc.problems.push_back(log_reason(r.log));
        }
        {
            std::istringstream in(read_text(r.log));
            std::string line;
            while (std::getline(in, line))
                if (line.compare(0, strlen(CHUNKS_TAG), CHUNKS_TAG) == 0)
                    oc.chunks = atoi(line.c_str() + strlen(CHUNKS_TAG));
        }
        WriteCheck wc = check_writes(r.before, snapshot(r.layout), r.layout, drive_dirs(r.s));
        oc.written = wc.written;
        oc.problems.insert(oc.problems.end(), wc.problems.begin(), wc.problems.end());
        if (!oc.problems.empty() && !o.save_dir.empty())
            oc.replay = save_replay(r.s, o.save_dir + "/seed-" + std::to_string(r.s.seed));
        if (!o.keep) force_remove(r.folder);
        out.push_back(oc);
    };

    while (next < seeds.size() || !running.empty()) {
        while ((int)running.size() < jobs && next < seeds.size()) {
            Running r;
            r.s = make_session(seeds[next++]);
            r.folder = o.work_dir + "/s" + std::to_string(r.s.seed);
            r.layout = r.folder + "/layout";
            r.log = r.folder + "/session.log";
            force_remove(r.folder);
            fs::create_directories(r.layout);
            lay_out(r.s, r.layout, installer, true);
            r.before = snapshot(r.layout);
            fflush(stdout);
            fflush(stderr);
            pid_t pid = fork();
            if (pid == 0) run_child(r.s, r.layout, r.log);
            if (pid < 0) {
                Outcome oc;
                oc.seed = r.s.seed;
                oc.problems.push_back(std::string("cannot start a process: ") + strerror(errno));
                out.push_back(oc);
                continue;
            }
            running.emplace(pid, std::move(r));
        }
        int status = 0;
        pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        auto it = running.find(pid);
        if (it == running.end()) continue;
        finish(it->second, status);
        running.erase(it);
    }
    return out;
}

}  // namespace support
