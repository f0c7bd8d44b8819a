// A run goes on in the folders it holds: the drive's folder or the game
// directory renamed, or swapped for a link to somewhere else, during the copy
// sends no byte elsewhere, and strands no temporary file on the error path or
// after a stop (the clean-up of abort_run and the signal handler's). A drive
// folder so deep that the names beneath it pass PATH_MAX works the same way.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dos_fs.h"
#include "install.h"
#include "install_fixture.h"
#include "main.h"
#include "run_control.h"
#include "stop_settle.h"

namespace {

// Files below an open folder by short names relative to it: the deep drive's
// whole paths are too long to hand to the kernel.
std::string read_at(int dir, const std::string& rel) {
    int fd = openat(dir, rel.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return "(missing)";
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

void write_at(int dir, const std::string& rel, const std::string& bytes) {
    int fd = openat(dir, rel.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << rel;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

void mkdirs_at(int dir, const std::string& rel) {
    for (size_t at = 0; at != std::string::npos;) {
        at = rel.find('/', at + 1);
        mkdirat(dir, rel.substr(0, at).c_str(), 0755);
    }
}

// Every entry below `rel` of `dir`, as relative names with their bytes (files)
// or "dir" or "link", sorted.
void walk_at(int dir, const std::string& rel, const std::string& prefix,
             std::vector<std::string>* out) {
    int fd = openat(dir, rel.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) return;
    DIR* d = fdopendir(fd);
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        struct stat st;
        fstatat(dirfd(d), n.c_str(), &st, AT_SYMLINK_NOFOLLOW);
        if (S_ISDIR(st.st_mode)) {
            out->push_back(prefix + n + "/");
            walk_at(dirfd(d), n, prefix + n + "/", out);
        } else {
            out->push_back(prefix + n +
                           (S_ISLNK(st.st_mode) ? " (link)" : " = " + read_at(dirfd(d), n)));
        }
    }
    closedir(d);
}

std::vector<std::string> tree_at(int dir, const std::string& rel) {
    std::vector<std::string> out;
    walk_at(dir, rel, "", &out);
    return out;
}

void remove_tree_at(int dir, const std::string& rel) {
    int fd = openat(dir, rel.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) {
        unlinkat(dir, rel.c_str(), 0);
        return;
    }
    DIR* d = fdopendir(fd);
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    for (const std::string& n : names) remove_tree_at(dirfd(d), n);
    closedir(d);
    unlinkat(dir, rel.c_str(), AT_REMOVEDIR);
}

bool temporary(const std::string& entry) { return entry.find(".$$$") != std::string::npos; }

const char* const GAME_DIRS[] = {"Games/Wreck/Data/PixelMap", "Games/Wreck/Data/Races",
                                 "Games/Wreck/Data/64x48x8/Fonts"};

// The drive C: of the installer fixture, either where the fixture made it or
// at the end of a chain of folders about 4,055 characters long.
class HeldDirs : public InstallFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        graphics_setup();
        std::string parent = scratch.path();
        if (GetParam()) {
            parent = scratch / "deep";
            ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
            while (parent.size() < 4055 - 2) {
                const size_t room = 4055 - 2 - parent.size() - 1;
                parent += "/" + std::string(std::min<size_t>(room ? room : 1, 200), 'd');
                ASSERT_EQ(mkdir(parent.c_str(), 0755), 0) << parent.size();
            }
            ASSERT_EQ(mkdir((parent + "/C").c_str(), 0755), 0);
        }
        parent_fd = open(parent.c_str(), O_PATH | O_DIRECTORY);
        ASSERT_GE(parent_fd, 0);
        drive_path = parent + "/C";
        if (GetParam()) {
            EXPECT_EQ(drive_path.size(), 4055u);
            std::string err;
            ASSERT_TRUE(host::drives_map('C', drive_path, &err)) << err;
        }
        drive = open(drive_path.c_str(), O_PATH | O_DIRECTORY);
        ASSERT_GE(drive, 0);
        lay_out_game();
        // Elsewhere: the same layout, with a file under the first temporary name.
        outside_path = scratch / "outside";
        for (const char* d : GAME_DIRS) scratch.mkdirs(std::string("outside/") + d);
        scratch.write("outside/Games/Wreck/WRNEW000.$$$", "outside");
        scratch.write("outside/Games/Wreck/Data/WRNEW000.$$$", "outside");
        outside = open(outside_path.c_str(), O_PATH | O_DIRECTORY);
        outside_before = tree_at(outside, ".");
    }

    void TearDown() override {
        InstallFixture::TearDown();
        // The deep chain goes with a short name, so that the scratch folder can be removed.
        if (GetParam()) {
            renameat(parent_fd, "C", parent_fd, "link");
            renameat(parent_fd, "C.orig", parent_fd, "C");
            remove_tree_at(parent_fd, "C");
            remove_tree_at(parent_fd, "link");
        }
        for (int fd : {drive, parent_fd, outside})
            if (fd >= 0) close(fd);
    }

    void lay_out_game() {
        remove_tree_at(drive, "Games");
        for (const char* d : GAME_DIRS) mkdirs_at(drive, d);
    }

    // What a later run finds of the copy in the game directory now at `rel`:
    // every payload file complete, or none of them left half done.
    void expect_complete(const std::string& rel) {
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(read_at(drive, rel + "/" + payload_host_name(i)), payload_slice(installer, i))
                << payload_host_name(i);
        for (const std::string& e : tree_at(drive, rel)) EXPECT_FALSE(temporary(e)) << e;
    }

    std::string drive_path, outside_path;
    int parent_fd = -1, drive = -1, outside = -1;
    std::vector<std::string> outside_before;
};

TEST_P(HeldDirs, TheDriveFolderSwappedForALinkSendsNothingElsewhere) {
    // After the first file, the drive's folder moves and a link to the other
    // folder takes its name.
    int creates = 0;
    host::files_set_fault_hook([&](uint32_t, host::FileOp op, const std::string&) {
        if (op == host::FileOp::create && ++creates == 2) {
            EXPECT_EQ(renameat(parent_fd, "C", parent_fd, "C.orig"), 0);
            EXPECT_EQ(symlinkat(outside_path.c_str(), parent_fd, "C"), 0);
        }
        return true;
    });
    EXPECT_EQ(install_software('C', "games\\wreck"), RESULT_OK);
    host::files_set_fault_hook(nullptr);
    EXPECT_EQ(tree_at(outside, "."), outside_before);
    expect_complete("Games/Wreck");  // `drive` is the moved folder
}

// How a copy stops after the game directory has moved: a failed write (the
// copy gives up), a stop signal seen at the next time point (abort_run), or a
// second signal before the first was seen (the handler cleans up and exits).
enum class Stop { failed_write, signal_seen, second_signal };

struct StopCase {
    Stop stop;
    bool link_in_place;  // a link to the other folder put where the game directory was
};

TEST_P(HeldDirs, TheGameDirectoryMovedDuringTheCopyStrandsNothing) {
    const StopCase cases[] = {
        {Stop::failed_write, false}, {Stop::failed_write, true},   {Stop::signal_seen, false},
        {Stop::signal_seen, true},   {Stop::second_signal, false}, {Stop::second_signal, true},
    };
    for (const StopCase& k : cases) {
        SCOPED_TRACE(std::string(k.link_in_place ? "a link in its place, " : "") +
                     (k.stop == Stop::failed_write  ? "a failed write"
                      : k.stop == Stop::signal_seen ? "a stop signal"
                                                    : "a second stop signal"));
        lay_out_game();
        remove_tree_at(drive, "Moved");
        // An older copy of the first file, which must stay as it was.
        write_at(drive, "Games/Wreck/" + payload_host_name(0), "older");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            host::catch_stop_signals();
            // The game directory moves while the first file is half written.
            int writes = 0;
            host::files_set_fault_hook([&](uint32_t, host::FileOp op, const std::string&) {
                if (op != host::FileOp::write) return true;
                if (++writes == 2) {
                    if (renameat(drive, "Games/Wreck", drive, "Moved") != 0) _exit(3);
                    if (k.link_in_place && symlinkat((outside_path + "/Games/Wreck").c_str(), drive,
                                                     "Games/Wreck") != 0)
                        _exit(4);
                }
                if (writes < 5) return true;
                if (k.stop == Stop::failed_write) return false;
                raise(SIGTERM);
                if (k.stop == Stop::second_signal) raise(SIGTERM);  // the handler exits
                host::check_stop();
                _exit(5);
            });
            // As the launcher does: a stopped copy is settled before the exit.
            host::set_stop_settle(install_interrupted);
            try {
                _exit(install_software('C', "games\\wreck") == RESULT_OK ? 6 : 0);
            } catch (const host::RunAborted& a) {
                host::settle_stopped_run();
                _exit(a.exit_code == host::EXIT_SIGNAL_BASE + SIGTERM ? 0 : 7);
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status),
                  k.stop == Stop::second_signal ? host::EXIT_SIGNAL_BASE + SIGTERM : 0);
        // A second signal leaves the journal and the new files to the next
        // run in that directory, which settles them before its own copy
        // (here made to fail at its first write).
        if (k.stop == Stop::second_signal) {
            host::files_set_fault_hook([](uint32_t, host::FileOp op, const std::string&) {
                return op != host::FileOp::write;
            });
            EXPECT_EQ(install_software('C', "moved"), RESULT_UNPACK_ERROR);
            host::files_set_fault_hook(nullptr);
        }
        // The half-written file has gone from where the directory went; the
        // other folder and the older copy are untouched.
        for (const std::string& e : tree_at(drive, "Moved")) EXPECT_FALSE(temporary(e)) << e;
        EXPECT_EQ(read_at(drive, "Moved/" + payload_host_name(0)), "older");
        EXPECT_EQ(tree_at(outside, "."), outside_before);
        unlinkat(drive, "Games/Wreck", 0);
    }
}

// Without the drive or game directory touched, the deep drive takes a whole
// copy, twice (the second replaces the first).
TEST_P(HeldDirs, ACopyBeneathTheHeldFolderIsComplete) {
    EXPECT_EQ(install_software('C', "games\\wreck"), RESULT_OK);
    expect_complete("Games/Wreck");
    EXPECT_EQ(install_software('C', "games\\wreck"), RESULT_OK);
    expect_complete("Games/Wreck");
}

INSTANTIATE_TEST_SUITE_P(Depth, HeldDirs, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Deep" : "Shallow"; });

}  // namespace
