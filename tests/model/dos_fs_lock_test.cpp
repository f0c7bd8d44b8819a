// The directory lock of a run: other processes' locks wait while it is held,
// the run goes on in the locked directory wherever it is moved, and the end
// of the lock lets both go.
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "dos_fs.h"
#include "files.h"
#include "install_fixture.h"

namespace {

class DirLock : public DriveFixture {
protected:
    void SetUp() override {
        DriveFixture::SetUp();
        scratch.mkdirs("C/Games/Wreck");
    }

    // Whether another process can take the lock of host folder `rel` at once.
    bool free_elsewhere(const std::string& rel) {
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(c(rel).c_str(), O_RDONLY | O_DIRECTORY);
            if (fd < 0) _exit(2);
            _exit(flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno == EWOULDBLOCK ? 1 : 3);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

TEST_F(DirLock, TheRunGoesOnInTheLockedDirectoryUntilItLetsGo) {
    ASSERT_EQ(dos_lock_dir("C:\\GAMES\\WRECK"), 0);
    EXPECT_FALSE(free_elsewhere("Games/Wreck"));
    ASSERT_EQ(rename(c("Games/Wreck").c_str(), c("Games/Moved").c_str()), 0);
    int16_t status;
    dos_file* f = dos_fcreate("C:\\GAMES\\WRECK\\NEW.TXT", &status);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_fwrite("new", 3, f), 3);
    EXPECT_EQ(dos_fclose(f), 0);
    EXPECT_EQ(scratch.read("C/Games/Moved/NEW.TXT"), "new");
    EXPECT_FALSE(scratch.exists("C/Games/Wreck"));
    EXPECT_FALSE(free_elsewhere("Games/Moved"));

    dos_unlock_dir();
    EXPECT_TRUE(free_elsewhere("Games/Moved"));
    // The name is looked up afresh again: there is no \GAMES\WRECK any more.
    uint16_t attr;
    EXPECT_NE(dos_getattr("C:\\GAMES\\WRECK", &attr), 0);
    EXPECT_NE(dos_getattr("C:\\GAMES\\WRECK\\NEW.TXT", &attr), 0);
    EXPECT_EQ(dos_getattr("C:\\GAMES\\MOVED\\NEW.TXT", &attr), 0);
}

TEST_F(DirLock, ALockThatCannotBeTakenFails) {
    scratch.write("C/Games/File.txt", "x");
    for (const char* name : {"C:\\GAMES\\FILE.TXT", "C:\\GAMES\\NOWHERE", "Q:\\GAMES"})
        EXPECT_NE(dos_lock_dir(name), 0) << name;
    EXPECT_TRUE(free_elsewhere("Games/Wreck"));
}

}  // namespace
