// What a power cut leaves of a kept file: an ext4 image, mounted so that its
// journal commits nothing by itself (commit=600), is copied byte for byte
// right after dos_keep_attrs returns, as the disk stood at that moment; the
// copy, mounted (its journal replayed), must show the new file with the old
// one's owner, mode and host name record. What reached the disk only through
// the keep's own commit is there; anything left in memory would be lost.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dos_fs.h"
#include "files.h"
#include "scratch_dir.h"
#include "shell.h"

namespace {

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

class PowerCut : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "mounting an image needs root";
        int status = 0;
        const std::string out =
            shell("truncate -s 32M " + quoted(tmp / "disk") + " && mkfs.ext4 -q -F " +
                      quoted(tmp / "disk") + " 2>&1 && mkdir -p " + quoted(live()) + " " +
                      quoted(after()) + " && mount -o loop,commit=600 " + quoted(tmp / "disk") +
                      " " + quoted(live()) + " 2>&1",
                  &status);
        if (status != 0) GTEST_SKIP() << "cannot make and mount an ext4 image: " << out;
        mounted_ = true;
        host::drives_reset();
        ASSERT_EQ(mkdir((live() + "/Games").c_str(), 0777), 0);
        std::string err;
        ASSERT_TRUE(host::drives_map('C', live(), &err)) << err;
    }
    void TearDown() override {
        host::drives_reset();
        if (copied_) shell("umount " + quoted(after()));
        if (mounted_) shell("umount " + quoted(live()));
    }
    std::string live() const { return tmp / "live"; }
    std::string after() const { return tmp / "after"; }

    // The disk as it stands, copied and mounted on after(): what a power cut
    // now would leave.
    void cut_power() {
        int status = 0;
        const std::string out =
            shell("cp " + quoted(tmp / "disk") + " " + quoted(tmp / "copy") + " && mount -o loop " +
                      quoted(tmp / "copy") + " " + quoted(after()) + " 2>&1",
                  &status);
        ASSERT_EQ(status, 0) << out;
        copied_ = true;
    }

    ScratchDir tmp;
    bool mounted_ = false, copied_ = false;
};

TEST_F(PowerCut, WhatTheKeepGaveTheNewFileIsOnTheDisk) {
    const std::string old_file = live() + "/Games/keyboard.cok";
    std::ofstream(old_file) << "old";
    ASSERT_EQ(chown(old_file.c_str(), NOBODY, NOGROUP), 0);
    ASSERT_EQ(chmod(old_file.c_str(), 0640), 0);
    int16_t status;
    dos_file* f = dos_fcreate("C:\\GAMES\\WRNEW000.$$$", &status);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(dos_fwrite("new", 3, f), 3);
    ASSERT_EQ(dos_fcommit(f), 0);
    ASSERT_EQ(dos_fclose(f), 0);
    sync();  // everything so far on the disk: only the keep is in question
    ASSERT_EQ(dos_keep_attrs("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WRNEW000.$$$"), 0);
    cut_power();
    if (HasFatalFailure()) return;
    const std::string kept = after() + "/Games/WRNEW000.$$$";
    struct stat st;
    ASSERT_EQ(lstat(kept.c_str(), &st), 0) << strerror(errno);
    EXPECT_EQ(st.st_uid, NOBODY);
    EXPECT_EQ(st.st_gid, NOGROUP);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    char name[64] = {};
    EXPECT_GT(lgetxattr(kept.c_str(), "user.3dfxwrec.name", name, sizeof name - 1), 0);
    EXPECT_STREQ(name, "keyboard.cok");
}

}  // namespace
