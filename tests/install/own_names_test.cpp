// The copy's temporary and aside names: fresh names of its own that never
// touch a user's file, what happens when a process that ignores the lock
// takes or frees a target name between the copy's renames, when the old file
// cannot be put back, and the checks that keep a short or uncommitted file
// from taking its name.
#include <gtest/gtest.h>
#include <errno.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>

#include "chunk_hook.h"
#include "dos_fs.h"
#include "install.h"
#include "install_fixture.h"
#include "pc.h"
#include "session_tree.h"
#include "syscall_fault.h"
#include "ega.h"
#include "video.h"

namespace fs = std::filesystem;

namespace {

// The game directory's five folders, below it.
const char* const FOLDERS[] = {"", "Data/", "Data/64x48x8/Fonts/", "Data/PixelMap/", "Data/Races/"};

class OwnNames : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        setmode(16);
    }
    void TearDown() override {
        host::files_set_rename_hook(nullptr);
        host::files_set_remove_hook(nullptr);
        InstallFixture::TearDown();
    }

    int16_t install() { return install_software('C', "games\\wreck"); }
    std::string game(const std::string& rel) const {
        return scratch / (std::string(GAME) + "/" + rel);
    }
    std::string old_bytes(int i) const { return "an older " + std::string(files[i].name); }
    void old_files() {
        for (int i = 0; i < PAYLOAD_FILES; ++i)
            scratch.write(std::string(GAME) + "/" + payload_host_name(i), old_bytes(i));
    }
    void snapshot() { before = support::snapshot(scratch.path()); }
    // Every target holds its payload file.
    void expect_all_payload() const {
        for (int i = 0; i < PAYLOAD_FILES; ++i)
            EXPECT_EQ(scratch.read(std::string(GAME) + "/" + payload_host_name(i)),
                      payload_slice(installer, i))
                << files[i].name;
    }
    // What the run changed against the snapshot: only whole payload files,
    // the first `written` of the table, in the game directory.
    void expect_only_payload_written(int written) {
        support::WriteCheck wc = support::check_writes(before, support::snapshot(scratch.path()),
                                                       scratch.path(), {"A", "C", "D", "E"});
        std::string all;
        for (const std::string& p : wc.problems) all += "\n  - " + p;
        EXPECT_TRUE(wc.problems.empty()) << all;
        EXPECT_EQ(wc.written, written);
        if (written) {
            EXPECT_EQ(wc.dir, GAME);
        }
    }
    // The game directory's entries whose names begin with `prefix`, every folder.
    std::vector<std::string> named(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& f : game_files())
            if (fs::path(f).filename().string().compare(0, prefix.size(), prefix) == 0)
                out.push_back(f);
        return out;
    }

    support::Tree before;
};

// ---------------------------------------------------------------- names a user's files have

struct UserName {
    const char* what;
    const char* name;
    bool link;  // a link to a file elsewhere on the drive instead of a file
};

void PrintTo(const UserName& u, std::ostream* os) { *os << u.what; }

class UsersFile : public OwnNames, public ::testing::WithParamInterface<UserName> {};

// In every folder that receives a file, over older copies of all ten.
TEST_P(UsersFile, StaysAsItWasAndTheInstallSucceeds) {
    const UserName& u = GetParam();
    old_files();
    scratch.write("C/Games/Own.txt", "the user's own file");
    for (const char* folder : FOLDERS) {
        std::string at = game(std::string(folder) + u.name);
        if (u.link)
            ASSERT_EQ(symlink((scratch / "C/Games/Own.txt").c_str(), at.c_str()), 0);
        else
            scratch.write(std::string(GAME) + "/" + folder + u.name,
                          "mine: " + std::string(u.name));
    }
    snapshot();
    EXPECT_EQ(install(), RESULT_OK);
    expect_only_payload_written(10);
}

INSTANTIATE_TEST_SUITE_P(
    Names, UsersFile,
    ::testing::Values(UserName{"OldTemporaryName", "PATCHNEW.$$$", false},
                      UserName{"OldTemporaryNameLowerCase", "patchnew.$$$", false},
                      UserName{"OldAsideName", "PATCHOLD.$$$", false},
                      UserName{"OldAsideNameLowerCase", "patchold.$$$", false},
                      UserName{"OldTemporaryNameAsALink", "PATCHNEW.$$$", true},
                      UserName{"OldTemporaryNameLowerCaseAsALink", "patchnew.$$$", true},
                      UserName{"OldAsideNameAsALink", "PATCHOLD.$$$", true},
                      UserName{"OldAsideNameLowerCaseAsALink", "patchold.$$$", true},
                      UserName{"FirstTemporaryName", "WRNEW000.$$$", false},
                      UserName{"FirstTemporaryNameLowerCase", "wrnew000.$$$", false},
                      UserName{"FirstAsideName", "WROLD000.$$$", false},
                      UserName{"FirstTemporaryNameAsALink", "WRNEW000.$$$", true},
                      UserName{"FirstAsideNameAsALink", "WROLD000.$$$", true}),
    [](const ::testing::TestParamInfo<UserName>& i) { return std::string(i.param.what); });

TEST_F(OwnNames, WhenEveryTemporaryNameIsTakenTheCopyGives3AndTouchesNothing) {
    for (int n = 0; n < 1000; ++n) {
        char name[16];
        snprintf(name, sizeof name, "WRNEW%03d.$$$", n);
        scratch.write(std::string(GAME) + "/" + name, "");
    }
    snapshot();
    EXPECT_EQ(install(), RESULT_CREATE_ERROR);
    expect_only_payload_written(0);
}

// ---------------------------------------------------------------- a process that ignores the lock

// What a process that ignores the directory lock does to the first target,
// voodo2c.exe, just before one of our renames; the rename hook plays it.
// Whatever it does, the run neither loses a file nor leaves one of its own.
struct Meanwhile {
    const char* what;
    bool old_file;  // voodo2c.exe is there with older bytes at the start
    // Called before each rename with the host path of voodo2c.exe and the
    // DOS names; the count is that of renames towards voodo2c.exe so far.
    std::function<void(const std::string& target, const std::string& from, const std::string& to,
                       int towards)>
        act;
    // The game directory afterwards, host name -> bytes.
    std::map<std::string, std::string> after;
};

void PrintTo(const Meanwhile& m, std::ostream* os) { *os << m.what; }

bool names_target(const std::string& dos) {
    return dos.size() > 11 && dos.compare(dos.size() - 11, 11, "voodo2c.exe") == 0;
}

void put_copy(const std::string& target) {
    if (access(target.c_str(), F_OK) != 0)
        std::ofstream(target, std::ios::binary) << "another run's copy";
}

const Meanwhile MEANWHILE[] = {
    // It removes the old file just before we move it aside: nothing is placed.
    {"TargetVanishesBeforeItIsMovedAside",
     true,
     [](auto& target, auto& from, auto&, int) {
         if (names_target(from)) unlink(target.c_str());
     },
     {}},
    // It puts its copy there just before our new file takes the name.
    {"TargetAppearsBeforeTheNewFileTakesIt",
     false,
     [](auto& target, auto&, auto& to, int towards) {
         if (names_target(to) && towards == 1) put_copy(target);
     },
     {{"voodo2c.exe", "another run's copy"}}},
};

class IgnoringTheLock : public OwnNames, public ::testing::WithParamInterface<Meanwhile> {};

TEST_P(IgnoringTheLock, NeitherLosesNorLeavesAFile) {
    const Meanwhile& m = GetParam();
    const std::string target = game("voodo2c.exe");
    if (m.old_file) scratch.write(std::string(GAME) + "/voodo2c.exe", "an older voodo2c.exe");
    int towards = 0, renames = 0;
    host::files_set_rename_hook([&](uint32_t, const std::string& from, const std::string& to) {
        ++renames;
        if (names_target(to)) ++towards;
        m.act(target, from, to, towards);
        return true;
    });
    EXPECT_EQ(install(), RESULT_CREATE_ERROR);
    EXPECT_GT(renames, 0);
    std::map<std::string, std::string> after;
    for (const std::string& f : game_files()) after[f] = scratch.read(std::string(GAME) + "/" + f);
    EXPECT_EQ(after, m.after);
}

INSTANTIATE_TEST_SUITE_P(Interleavings, IgnoringTheLock, ::testing::ValuesIn(MEANWHILE),
                         [](const ::testing::TestParamInfo<Meanwhile>& i) {
                             return std::string(i.param.what);
                         });

// ---------------------------------------------------------------- the old file cannot be put back

TEST_F(OwnNames, WhenTheNewFileCannotTakeTheNameTheOldOneIsPutBack) {
    old_files();
    snapshot();
    bool aside = false;
    host::files_set_rename_hook([&](uint32_t, const std::string& from, const std::string& to) {
        if (names_target(from)) aside = true;
        return !(aside && names_target(to) && from.find("WRNEW") != std::string::npos);
    });
    EXPECT_EQ(install(), RESULT_CREATE_ERROR);
    EXPECT_TRUE(aside);
    expect_only_payload_written(0);
}

// Neither the new file nor the old one can take the name: both stay under
// their own names with the journal, and the next run completes the install.
TEST_F(OwnNames, AnOldFileThatCannotBePutBackIsKeptAndTheNextRunFinishes) {
    old_files();
    bool aside = false;
    host::files_set_rename_hook([&](uint32_t, const std::string& from, const std::string& to) {
        if (names_target(from)) aside = true;
        return !(aside && names_target(to));
    });
    EXPECT_EQ(install(), RESULT_CREATE_ERROR);
    EXPECT_EQ(named("WROLD"), std::vector<std::string>{"WROLD000.$$$"});
    EXPECT_EQ(scratch.read(std::string(GAME) + "/WROLD000.$$$"), old_bytes(0));
    EXPECT_EQ(named("WRNEW"), std::vector<std::string>{"WRNEW000.$$$"});
    EXPECT_EQ(named("WRJOURN"), std::vector<std::string>{"WRJOURNU.$$$"});
    for (int i = 1; i < PAYLOAD_FILES; ++i)
        EXPECT_EQ(scratch.read(std::string(GAME) + "/" + payload_host_name(i)), old_bytes(i))
            << files[i].name;

    // The next run finishes the undo, then installs everything.
    host::files_set_rename_hook(nullptr);
    snapshot();
    EXPECT_EQ(install(), RESULT_OK);
    EXPECT_EQ(named("WR"), std::vector<std::string>{});
    expect_all_payload();
}

// The asides cannot be removed once every new file has its name: the install
// stands, and the next run removes what is left.
TEST_F(OwnNames, OldCopiesThatCannotBeRemovedAreLeftToTheNextRun) {
    old_files();
    host::files_set_remove_hook(
        [](uint32_t, const std::string& name) { return name.find("WROLD") == std::string::npos; });
    EXPECT_EQ(install(), RESULT_OK);
    expect_all_payload();
    EXPECT_EQ(named("WROLD").size(), size_t(PAYLOAD_FILES));
    EXPECT_EQ(named("WRJOURN"), std::vector<std::string>{"WRJOURNR.$$$"});

    host::files_set_remove_hook(nullptr);
    snapshot();
    EXPECT_EQ(install(), RESULT_OK);
    EXPECT_EQ(named("WR"), std::vector<std::string>{});
    expect_all_payload();
}

// ---------------------------------------------------------------- checked before it takes its name

// While 3Dfx_FAQ.txt is written (one write of 5,924 bytes, chunk 209),
// something else leaves a file of 100 bytes under its temporary name: the
// check of the closed file's length, by that name, refuses it.
TEST_F(OwnNames, AFileShorterOnTheDiskThanWrittenGives2AndKeepsTheOldOne) {
    scratch.write(std::string(GAME) + "/3Dfx_FAQ.txt", "the older FAQ");
    snapshot();
    set_chunk_hook([&](uint32_t n) {
        if (n != 209) return;
        // The new file of 3Dfx_FAQ.txt, the last so far in the game directory itself.
        std::vector<std::string> temp = named("WRNEW");
        ASSERT_FALSE(temp.empty());
        ASSERT_EQ(temp.back(), "WRNEW008.$$$");
        ASSERT_EQ(unlink(game(temp.back()).c_str()), 0);
        scratch.write(std::string(GAME) + "/" + temp.back(), std::string(100, 'x'));
    });
    EXPECT_EQ(install(), RESULT_UNPACK_ERROR);
    expect_only_payload_written(0);
    EXPECT_EQ(scratch.read(std::string(GAME) + "/3Dfx_FAQ.txt"), "the older FAQ");
}

// The disk refuses to commit (fsync fails with an I/O error) in a child
// process: nothing takes a name, the old file stays. The exit code is the result.
TEST_F(OwnNames, ACommitThatFailsGives2AndLeavesNothing) {
    old_files();
    snapshot();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!fail_syscall(__NR_fsync, EIO)) _exit(100);
        _exit(install());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), 100) << "this system lets no process install a seccomp filter";
    EXPECT_EQ(WEXITSTATUS(status), RESULT_UNPACK_ERROR);
    expect_only_payload_written(0);
}

}  // namespace
