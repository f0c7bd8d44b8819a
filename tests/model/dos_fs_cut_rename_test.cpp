// A rename by hard link and unlink (where the no-replace rename is refused)
// that a crash cuts off between the two leaves both names on one file; the
// next rename of the same names completes it, whichever way it places files.
// Two spellings of one entry are not two names of a file: nothing goes then.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "dos_fs.h"
#include "files.h"
#include "install_fixture.h"

namespace {

const host::RenameWay WAYS[] = {host::RenameWay::no_replace, host::RenameWay::link,
                                host::RenameWay::checked};

std::string way_name(const ::testing::TestParamInfo<host::RenameWay>& i) {
    switch (i.param) {
        case host::RenameWay::no_replace: return "NoReplace";
        case host::RenameWay::link: return "Link";
        case host::RenameWay::checked: return "Checked";
    }
    return "";
}

class CutRename : public DriveFixture, public ::testing::WithParamInterface<host::RenameWay> {
protected:
    void SetUp() override {
        DriveFixture::SetUp();
        scratch.write("C/Games/WRNEW000.$$$", "new");
        scratch.mkdirs("C/Games/Data");
    }
    struct stat status(const std::string& rel) {
        struct stat st {};
        lstat(c(rel).c_str(), &st);
        return st;
    }
};

// The state that the crash leaves, made with a real hard link: the new name
// in another case than typed, or in another directory.
TEST_P(CutRename, TheNextRenameCompletesIt) {
    struct Case {
        const char* linked;  // the new name's host path below C
        const char* to;      // the DOS name given to the rename again
    };
    for (Case k : {Case{"Games/keyboard.cok", "C:\\GAMES\\KEYBOARD.COK"},
                   Case{"Games/Data/Races.txt", "C:\\GAMES\\DATA\\RACES.TXT"}}) {
        SCOPED_TRACE(k.linked);
        ASSERT_EQ(link(c("Games/WRNEW000.$$$").c_str(), c(k.linked).c_str()), 0);
        host::files_force_rename_way(GetParam());
        EXPECT_EQ(dos_rename("C:\\GAMES\\WRNEW000.$$$", k.to), 0);
        EXPECT_FALSE(scratch.exists("C/Games/WRNEW000.$$$"));
        EXPECT_EQ(scratch.read(std::string("C/") + k.linked), "new");
        EXPECT_EQ(status(k.linked).st_nlink, 1u);
        // Back for the next case.
        ASSERT_EQ(rename(c(k.linked).c_str(), c("Games/WRNEW000.$$$").c_str()), 0);
    }
}

// The same entry, spelled in another case, is the name taken: the file stays.
TEST_P(CutRename, OneEntryUnderAnotherSpellingIsNoSecondName) {
    host::files_force_rename_way(GetParam());
    EXPECT_EQ(dos_rename("C:\\GAMES\\WRNEW000.$$$", "C:\\GAMES\\wrnew000.$$$"), DOS_NAME_TAKEN);
    EXPECT_EQ(dos_rename("C:\\GAMES\\WRNEW000.$$$", "C:\\GAMES\\WRNEW000.$$$"), DOS_NAME_TAKEN);
    EXPECT_EQ(scratch.read("C/Games/WRNEW000.$$$"), "new");
    EXPECT_EQ(status("Games/WRNEW000.$$$").st_nlink, 1u);
}

// Another file under the new name, even a copy of the same bytes, is taken.
TEST_P(CutRename, AnotherFileUnderTheNameIsTaken) {
    scratch.write("C/Games/KEYBOARD.COK", "new");
    host::files_force_rename_way(GetParam());
    EXPECT_EQ(dos_rename("C:\\GAMES\\WRNEW000.$$$", "C:\\GAMES\\KEYBOARD.COK"), DOS_NAME_TAKEN);
    EXPECT_TRUE(scratch.exists("C/Games/WRNEW000.$$$"));
    EXPECT_TRUE(scratch.exists("C/Games/KEYBOARD.COK"));
}

INSTANTIATE_TEST_SUITE_P(Ways, CutRename, ::testing::ValuesIn(WAYS), way_name);

// A real crash: the process that renames by link is killed between its link
// and its unlink. Both names hold the one file; this process, with none of
// the other's memory, completes the rename.
class RenameCrash : public DriveFixture {};

TEST_F(RenameCrash, ARenameKilledBetweenItsLinkAndItsUnlinkIsCompletedNext) {
    scratch.write("C/Games/WRNEW000.$$$", "new");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        host::files_force_rename_way(host::RenameWay::link);
        host::files_set_linked_hook([](const std::string&) { raise(SIGKILL); });
        dos_rename("C:\\GAMES\\WRNEW000.$$$", "C:\\GAMES\\KEYBOARD.COK");
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    struct stat a, b;
    ASSERT_EQ(lstat(c("Games/WRNEW000.$$$").c_str(), &a), 0);
    ASSERT_EQ(lstat(c("Games/KEYBOARD.COK").c_str(), &b), 0);
    ASSERT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(dos_rename("C:\\GAMES\\WRNEW000.$$$", "C:\\GAMES\\KEYBOARD.COK"), 0);
    EXPECT_EQ(scratch.files_below("C/Games"), std::vector<std::string>{"KEYBOARD.COK"});
    EXPECT_EQ(scratch.read("C/Games/KEYBOARD.COK"), "new");
}

}  // namespace
