// Another process swaps a directory on the path for a link out of the drive
// and back, over and over, while the file services create, write, rename and
// remove files below it: whatever happens to each call, nothing outside the
// drive is ever written, renamed or removed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dos_fs.h"
#include "files.h"
#include "install_fixture.h"
#include "syscall_fault.h"

namespace fs = std::filesystem;

namespace {

TEST(DrivesUnderASwap, ALinkSwappedInOnThePathNeverTakesACallOutOfTheDrive) {
    ScratchDir s;
    s.write("C/Games/Wreck/Data/Keep.txt", "inside");
    s.write("outside/Data/Keep.txt", "outside");
    s.write("outside/Data/X.TXT", "outside x");
    host::drives_reset();
    std::string err;
    ASSERT_TRUE(host::drives_map('C', s / "C", &err)) << err;

    const std::string game = s / "C/Games/Wreck", aside = s / "C/Games/Real";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (;;) {
            rename(game.c_str(), aside.c_str());
            if (symlink((s / "outside").c_str(), game.c_str()) == 0) unlink(game.c_str());
            rename(aside.c_str(), game.c_str());
            // Mostly the real directory, so that calls get far.
            for (volatile int spin = 0; spin < 100000; ++spin) {
            }
        }
    }
    int written = 0, renamed = 0, removed = 0;
    for (int i = 0; i < 4000; ++i) {
        if (dos_file* f = dos_fopen("C:\\GAMES\\WRECK\\DATA\\X.TXT", "wb")) {
            written += dos_fwrite("new", 3, f) == 3 && dos_fclose(f) == 0;
        }
        renamed +=
            dos_rename("C:\\GAMES\\WRECK\\DATA\\KEEP.TXT", "C:\\GAMES\\WRECK\\DATA\\K.TXT") == 0;
        renamed +=
            dos_rename("C:\\GAMES\\WRECK\\DATA\\K.TXT", "C:\\GAMES\\WRECK\\DATA\\KEEP.TXT") == 0;
        removed += dos_remove("C:\\GAMES\\WRECK\\DATA\\X.TXT") == 0;
    }
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    host::drives_reset();
    // The child may have stopped anywhere in its round: finish it.
    if (fs::is_symlink(fs::symlink_status(game))) fs::remove(game);
    if (!fs::exists(fs::symlink_status(game))) fs::rename(aside, game);

    // The calls got through often enough for the test to mean something.
    EXPECT_GT(written, 0);
    EXPECT_GT(renamed, 0);
    EXPECT_GT(removed, 0);
    EXPECT_EQ(s.files_below("outside"), (std::vector<std::string>{"Data/Keep.txt", "Data/X.TXT"}));
    EXPECT_EQ(s.read("outside/Data/Keep.txt"), "outside");
    EXPECT_EQ(s.read("outside/Data/X.TXT"), "outside x");
    // Inside, the kept file is whole under one of its names.
    int kept = 0;
    for (const std::string& f : s.files_below("C/Games/Wreck/Data"))
        kept += f != "X.TXT" && s.read("C/Games/Wreck/Data/" + f) == "inside";
    EXPECT_EQ(kept, 1);
}

// A kernel without openat2 (before Linux 5.6): the file services open by
// path as they stand. In a child process, each call's result is checked.
TEST(DrivesUnderASwap, WithoutOpenat2TheFileServicesStillWork) {
    ScratchDir s;
    s.write("C/Games/Data/Keep.txt", "inside");
    host::drives_reset();
    ASSERT_TRUE(host::drives_map('C', s / "C", nullptr));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!fail_syscall(__NR_openat2, ENOSYS)) _exit(10);
        dos_file* f = dos_fopen("C:\\GAMES\\DATA\\NEW.TXT", "wb");
        if (!f || dos_fwrite("new", 3, f) != 3 || dos_fclose(f) != 0) _exit(11);
        int16_t status;
        f = dos_fcreate("C:\\GAMES\\DATA\\KEEP.TXT", &status);
        if (f || status != DOS_NAME_TAKEN) _exit(12);
        if (dos_rename("C:\\GAMES\\DATA\\NEW.TXT", "C:\\GAMES\\DATA\\MOVED.TXT") != 0) _exit(13);
        if (dos_commit_dir("C:\\GAMES\\DATA\\MOVED.TXT") != 0) _exit(14);
        if (dos_remove("C:\\GAMES\\DATA\\KEEP.TXT") != 0) _exit(15);
        int16_t h = dos_open("C:\\GAMES\\DATA\\MOVED.TXT");
        if (h < 0 || dos_filelength(h) != 3) _exit(16);
        dos_close(h);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), 10) << "this system lets no process install a seccomp filter";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(s.files_below("C"), (std::vector<std::string>{"Games/Data/MOVED.TXT"}));
    host::drives_reset();
}

}  // namespace
