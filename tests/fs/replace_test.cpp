// A file replaced on real exFAT and NTFS file systems (through FUSE): the new
// file gets what the old one has (dos_keep_attrs) and its host name's case,
// in the same process. Across a crash, the case comes from the name recorded
// on the file, which needs the file system's extended attributes: where it
// has none (exFAT), the name that the next process gives is as typed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos_fs.h"
#include "files.h"
#include "mounted_image.h"
#include "scratch_dir.h"

namespace {

constexpr int MEGABYTES = 16;

class ReplaceOnRealFs : public ::testing::TestWithParam<ImageKind> {
protected:
    void SetUp() override {
        const std::string why = image_.mount(GetParam(), tmp / "image", at(), MEGABYTES);
        if (!why.empty())
            GTEST_SKIP() << "cannot mount " << image_kind_name(GetParam()) << ": " << why;
        host::drives_reset();
        ASSERT_EQ(mkdir((at() + "/Games").c_str(), 0755), 0) << strerror(errno);
        map();
        std::string probe = at() + "/probe";
        close(creat(probe.c_str(), 0644));
        records_ = setxattr(probe.c_str(), "user.probe", "x", 1, 0) == 0;
        ASSERT_EQ(unlink(probe.c_str()), 0);
    }
    void TearDown() override {
        host::drives_reset();
        EXPECT_EQ(image_.unmount(), "");
    }
    std::string at() const { return tmp / "mnt"; }
    void map() {
        host::drives_reset();
        std::string err;
        ASSERT_TRUE(host::drives_map('C', at(), &err)) << err;
    }
    static int16_t write_new() {
        int16_t status;
        dos_file* f = dos_fcreate("C:\\GAMES\\WRNEW000.$$$", &status);
        if (!f || dos_fwrite("new", 3, f) != 3) return 1;
        return dos_fclose(f);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(at() + "/Games"))
            out.push_back(e.path().filename().string());
        return out;
    }

    ScratchDir tmp;
    MountedImage image_;
    bool records_ = false;  // the file system keeps user extended attributes
};

TEST_P(ReplaceOnRealFs, InOneProcessTheNewFileTakesTheOldHostName) {
    std::ofstream(at() + "/Games/keyboard.cok") << "old";
    ASSERT_EQ(write_new(), 0);
    ASSERT_EQ(dos_keep_attrs("C:\\GAMES\\KEYBOARD.COK", nullptr), 0);
    ASSERT_EQ(dos_keep_attrs("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WRNEW000.$$$"), 0);
    ASSERT_EQ(dos_rename("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WROLD000.$$$"), 0);
    ASSERT_EQ(dos_rename("C:\\GAMES\\WRNEW000.$$$", "C:\\GAMES\\KEYBOARD.COK"), 0);
    ASSERT_EQ(dos_remove("C:\\GAMES\\WROLD000.$$$"), 0);
    EXPECT_EQ(names(), std::vector<std::string>{"keyboard.cok"});
}

TEST_P(ReplaceOnRealFs, AcrossACrashTheCaseNeedsExtendedAttributes) {
    std::ofstream(at() + "/Games/keyboard.cok") << "old";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (write_new() != 0 ||
            dos_keep_attrs("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WRNEW000.$$$") != 0 ||
            dos_rename("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WROLD000.$$$") != 0)
            _exit(1);
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit code " << WEXITSTATUS(status);
    map();
    ASSERT_EQ(dos_rename("C:\\GAMES\\WRNEW000.$$$", "C:\\GAMES\\KEYBOARD.COK"), 0);
    ASSERT_EQ(dos_remove("C:\\GAMES\\WROLD000.$$$"), 0);
    EXPECT_EQ(names(), std::vector<std::string>{records_ ? "keyboard.cok" : "KEYBOARD.COK"})
        << (records_ ? "with" : "without") << " extended attributes";
}

// A lookup in another case finds the very entry on a file system blind to
// case: that is no second name of the file, and nothing is removed.
TEST_P(ReplaceOnRealFs, OneEntryInAnotherCaseIsNoSecondName) {
    ASSERT_EQ(write_new(), 0);
    for (host::RenameWay way :
         {host::RenameWay::no_replace, host::RenameWay::link, host::RenameWay::checked}) {
        host::files_force_rename_way(way);
        EXPECT_EQ(dos_rename("C:\\GAMES\\WRNEW000.$$$", "C:\\GAMES\\wrnew000.$$$"), DOS_NAME_TAKEN);
        EXPECT_EQ(names(), std::vector<std::string>{"WRNEW000.$$$"});
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplaceOnRealFs,
                         ::testing::Values(ImageKind::exfat, ImageKind::ntfs),
                         [](const ::testing::TestParamInfo<ImageKind>& i) {
                             return std::string(image_kind_name(i.param)) == "exFAT" ? "ExFat"
                                                                                     : "Ntfs";
                         });

}  // namespace
