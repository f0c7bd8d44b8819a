// The free room of a drive (dos_disk_free) on a real tmpfs of a known size,
// mounted in a child process of its own: what statvfs says is left to a
// user, in the file system's own fragments, and less of it after a write.
#include <gtest/gtest.h>
#include <sched.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "dos_fs.h"
#include "files.h"
#include "install_fixture.h"

namespace {

constexpr uint32_t SIZE = 1024 * 1024;  // the tmpfs
constexpr uint16_t CHUNK = 32 * 1024;   // written eight times

class DiskFree : public DriveFixture {};

// The child's exit code says which expectation failed; 10: no tmpfs here.
TEST_F(DiskFree, IsWhatTheFileSystemLeavesAndShrinksWithAWrite) {
    scratch.mkdirs("D");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string at = scratch / "D";
        const std::string opts = "size=" + std::to_string(SIZE);
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
            mount("tmpfs", at.c_str(), "tmpfs", 0, opts.c_str()) != 0)
            _exit(10);
        if (!host::drives_map('D', at, nullptr)) _exit(1);
        struct statvfs fs;
        uint32_t clusters = 0, bytes = 0;
        if (statvfs(at.c_str(), &fs) != 0 || dos_disk_free('d', &clusters, &bytes) != 0) _exit(2);
        if (bytes != fs.f_frsize || clusters != fs.f_bavail) _exit(3);
        if (static_cast<uint64_t>(clusters) * bytes != SIZE) _exit(4);
        static char block[CHUNK];
        memset(block, 'x', sizeof block);
        int16_t status;
        dos_file* f = dos_fcreate("D:\\FILL.BIN", &status);
        for (int i = 0; i < 8; ++i)
            if (!f || dos_fwrite(block, CHUNK, f) != CHUNK) _exit(5);
        if (dos_fclose(f) != 0) _exit(6);
        uint32_t after = 0;
        if (dos_disk_free('D', &after, &bytes) != 0) _exit(7);
        if (static_cast<uint64_t>(clusters - after) * bytes != 8u * CHUNK) _exit(8);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DiskFree, AnUnmappedDriveHasNone) {
    uint32_t clusters = 7, bytes = 7;
    EXPECT_NE(dos_disk_free('Q', &clusters, &bytes), 0);
    EXPECT_NE(dos_disk_free('1', &clusters, &bytes), 0);
    EXPECT_EQ(dos_disk_free('C', &clusters, &bytes), 0);
    EXPECT_GT(bytes, 0u);
}

}  // namespace
