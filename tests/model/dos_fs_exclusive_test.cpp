// Exclusive create, renames that never replace, commits, and the rename and
// remove hooks of the host drives. Whatever already holds a name (a file in
// any case, a directory, a link wherever it points) is never touched.
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "dos_fs.h"
#include "files.h"
#include "install_fixture.h"
#include "syscall_fault.h"

namespace {

class Exclusive : public DriveFixture {
protected:
    void SetUp() override {
        DriveFixture::SetUp();
        scratch.write("C/Games/Data.bin", "data");
        scratch.write("C/Games/Other.txt", "other");
        outside.write("secret.txt", "outside");
    }
    // The entry below the scratch folder, as lstat sees it: "" when missing,
    // "link:TARGET", "dir", or the file's bytes.
    std::string entry(const std::string& rel) const {
        struct stat st;
        std::string p = scratch / rel;
        if (lstat(p.c_str(), &st) != 0) return "";
        if (S_ISLNK(st.st_mode)) {
            char buf[4096];
            ssize_t k = readlink(p.c_str(), buf, sizeof buf);
            return "link:" + std::string(buf, k > 0 ? (size_t)k : 0);
        }
        if (S_ISDIR(st.st_mode)) return "dir";
        return scratch.read(rel);
    }
    ScratchDir outside;
};

// What holds the name C:\GAMES\NEW.$$$ (host C/Games/<host>) beforehand.
struct Holder {
    const char* what;
    const char* host;  // the entry's host name
    std::function<void(const ScratchDir& s, const ScratchDir& outside, const std::string& at)> make;
};

void PrintTo(const Holder& h, std::ostream* os) { *os << h.what; }

const Holder HOLDERS[] = {
    {"AFile", "NEW.$$$", [](auto& s, auto&, auto& at) { s.write(at, "a user's file"); }},
    {"AFileInAnotherCase", "new.$$$", [](auto& s, auto&, auto& at) { s.write(at, "lower case"); }},
    {"ADirectory", "NEW.$$$", [](auto& s, auto&, auto& at) { s.mkdirs(at); }},
    {"ALinkToAFileOnTheDrive", "NEW.$$$",
     [](auto& s, auto&, auto& at) { ASSERT_EQ(symlink("Data.bin", (s / at).c_str()), 0); }},
    {"ALinkOutOfTheDrive", "NEW.$$$",
     [](auto& s, auto& o, auto& at) {
         ASSERT_EQ(symlink((o / "secret.txt").c_str(), (s / at).c_str()), 0);
     }},
    {"ADanglingLink", "NEW.$$$",
     [](auto& s, auto&, auto& at) { ASSERT_EQ(symlink("Nowhere.txt", (s / at).c_str()), 0); }},
};

class NameTaken : public Exclusive, public ::testing::WithParamInterface<Holder> {
protected:
    void SetUp() override {
        Exclusive::SetUp();
        at = "C/Games/" + std::string(GetParam().host);
        GetParam().make(scratch, outside, at);
        before = entry(at);
    }
    // Nothing changed: the holder, the files a link may point to, the rest.
    void expect_untouched() {
        EXPECT_EQ(entry(at), before);
        EXPECT_EQ(entry("C/Games/Data.bin"), "data");
        EXPECT_EQ(entry("C/Games/Nowhere.txt"), "");
        EXPECT_EQ(outside.read("secret.txt"), "outside");
    }
    std::string at, before;
};

TEST_P(NameTaken, CreateSaysTakenAndTouchesNothing) {
    int16_t status = -1;
    EXPECT_EQ(dos_fcreate("C:\\GAMES\\NEW.$$$", &status), nullptr);
    EXPECT_EQ(status, DOS_NAME_TAKEN);
    expect_untouched();
}

TEST_P(NameTaken, RenameSaysTakenAndTouchesNothing) {
    EXPECT_EQ(dos_rename("C:\\GAMES\\OTHER.TXT", "C:\\GAMES\\NEW.$$$"), DOS_NAME_TAKEN);
    expect_untouched();
    EXPECT_EQ(entry("C/Games/Other.txt"), "other");
}

INSTANTIATE_TEST_SUITE_P(Holders, NameTaken, ::testing::ValuesIn(HOLDERS),
                         [](const ::testing::TestParamInfo<Holder>& i) {
                             return std::string(i.param.what);
                         });

TEST_F(Exclusive, CreateMakesANewEmptyFileAsTyped) {
    int16_t status = -1;
    dos_file* f = dos_fcreate("C:\\GAMES\\New.$$$", &status);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(entry("C/Games/New.$$$"), "");
    EXPECT_TRUE(scratch.exists("C/Games/New.$$$"));
    EXPECT_EQ(dos_fwrite("abc", 3, f), 3);
    EXPECT_EQ(dos_fclose(f), 0);
    EXPECT_EQ(entry("C/Games/New.$$$"), "abc");
}

TEST_F(Exclusive, CreateFailsWithoutTakingANameWhereNoneCanBeMade) {
    for (const char* n : {"C:\\NOWHERE\\NEW.$$$", "C:\\GAMES\\DATA.BIN\\NEW.$$$", "C:\\GAMES\\A+B",
                          "C:\\GAMES\\TOOLONGNAME", "D:\\NEW.$$$"}) {
        int16_t status = -1;
        EXPECT_EQ(dos_fcreate(n, &status), nullptr) << n;
        EXPECT_EQ(status, 1) << n;
    }
}

TEST_F(Exclusive, RenameMovesALinkNotItsFile) {
    ASSERT_EQ(symlink("Data.bin", c("Games/Link.bin").c_str()), 0);
    EXPECT_EQ(dos_rename("C:\\GAMES\\LINK.BIN", "C:\\GAMES\\MOVED.BIN"), 0);
    EXPECT_EQ(entry("C/Games/MOVED.BIN"), "link:Data.bin");
    EXPECT_EQ(entry("C/Games/Link.bin"), "");
    EXPECT_EQ(entry("C/Games/Data.bin"), "data");
}

TEST_F(Exclusive, CommitWritesOutWhatTheStreamHolds) {
    int16_t status;
    dos_file* f = dos_fcreate("C:\\GAMES\\NEW.$$$", &status);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(dos_fwrite("held in the buffer", 18, f), 18);
    EXPECT_EQ(entry("C/Games/NEW.$$$"), "");
    EXPECT_EQ(dos_fcommit(f), 0);
    EXPECT_EQ(entry("C/Games/NEW.$$$"), "held in the buffer");
    EXPECT_EQ(dos_fclose(f), 0);

    dos_file* r = dos_fopen("C:\\GAMES\\DATA.BIN", "rb");
    ASSERT_NE(r, nullptr);
    EXPECT_NE(dos_fcommit(r), 0);  // nothing to commit on a read stream
    dos_fclose(r);
    EXPECT_NE(dos_fcommit(r), 0);  // nor on a closed one

    EXPECT_EQ(dos_commit_dir("C:\\GAMES\\NEW.$$$"), 0);
    EXPECT_EQ(dos_commit_dir("C:\\GAMES\\NOTYET.TXT"), 0);  // a name that the directory may get
    EXPECT_NE(dos_commit_dir("C:\\NOWHERE\\NEW.$$$"), 0);
}

TEST_F(Exclusive, RenameHookSeesEachRenameAndCanRefuseIt) {
    std::vector<std::string> seen;
    host::files_set_rename_hook([&](uint32_t n, const std::string& from, const std::string& to) {
        seen.push_back(std::to_string(n) + " " + from + " " + to);
        return n != 1;
    });
    EXPECT_NE(dos_rename("C:\\GAMES\\DATA.BIN", "C:\\GAMES\\A.BIN"), 0);
    EXPECT_EQ(entry("C/Games/Data.bin"), "data");
    EXPECT_EQ(entry("C/Games/A.BIN"), "");
    EXPECT_EQ(dos_rename("C:\\GAMES\\DATA.BIN", "C:\\GAMES\\B.BIN"), 0);
    EXPECT_EQ(entry("C/Games/B.BIN"), "data");
    EXPECT_EQ(seen, (std::vector<std::string>{"1 C:\\GAMES\\DATA.BIN C:\\GAMES\\A.BIN",
                                              "2 C:\\GAMES\\DATA.BIN C:\\GAMES\\B.BIN"}));
    host::drives_reset();  // removes the hook
    seen.clear();
    std::string err;
    ASSERT_TRUE(host::drives_map('C', scratch / "C", &err)) << err;
    EXPECT_EQ(dos_rename("C:\\GAMES\\B.BIN", "C:\\GAMES\\A.BIN"), 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(Exclusive, RemoveHookSeesEachRemoveAndCanRefuseIt) {
    std::vector<std::string> seen;
    host::files_set_remove_hook([&](uint32_t n, const std::string& name) {
        seen.push_back(std::to_string(n) + " " + name);
        return n != 1;
    });
    EXPECT_NE(dos_remove("C:\\GAMES\\DATA.BIN"), 0);
    EXPECT_EQ(entry("C/Games/Data.bin"), "data");
    EXPECT_EQ(dos_remove("C:\\GAMES\\DATA.BIN"), 0);
    EXPECT_EQ(entry("C/Games/Data.bin"), "");
    EXPECT_EQ(seen, (std::vector<std::string>{"1 C:\\GAMES\\DATA.BIN", "2 C:\\GAMES\\DATA.BIN"}));
    host::files_set_remove_hook(nullptr);
    scratch.write("C/Games/Data.bin", "again");
    EXPECT_EQ(dos_remove("C:\\GAMES\\DATA.BIN"), 0);
    EXPECT_EQ(seen.size(), 2u);
}

// Runs `body` in a child process whose system calls `faults` fail with the
// given errors; the child's exit code says which expectation failed (10: no
// filter could be installed).
void in_faulty_child(std::vector<std::pair<long, int>> faults, const std::function<int()>& body) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (auto [nr, error] : faults)
            if (!fail_syscall(nr, error)) _exit(10);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), 10) << "this system lets no process install a seccomp filter";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A kernel or file system without renameat2's no-replace flag: the call
// fails with EINVAL in a child process, and the rename falls back to a hard
// link and an unlink. The child's exit code says which expectation failed.
TEST_F(Exclusive, WithoutTheNoReplaceRenameALinkAndAnUnlinkDoTheSame) {
    ASSERT_EQ(symlink("Data.bin", c("Games/Link.bin").c_str()), 0);
    in_faulty_child({{__NR_renameat2, EINVAL}}, [&] {
        if (renameat2(AT_FDCWD, c("Games/Other.txt").c_str(), AT_FDCWD,
                      c("Games/Probe.txt").c_str(), RENAME_NOREPLACE) == 0 ||
            errno != EINVAL)
            return 11;
        if (dos_rename("C:\\GAMES\\OTHER.TXT", "C:\\GAMES\\DATA.BIN") != DOS_NAME_TAKEN) return 12;
        if (dos_rename("C:\\GAMES\\OTHER.TXT", "C:\\GAMES\\MOVED.TXT") != 0) return 13;
        if (dos_rename("C:\\GAMES\\LINK.BIN", "C:\\GAMES\\MOVED.BIN") != 0) return 14;
        return 0;
    });
    EXPECT_EQ(entry("C/Games/Data.bin"), "data");
    EXPECT_EQ(entry("C/Games/Other.txt"), "");
    EXPECT_EQ(entry("C/Games/MOVED.TXT"), "other");
    EXPECT_EQ(entry("C/Games/Link.bin"), "");
    EXPECT_EQ(entry("C/Games/MOVED.BIN"), "link:Data.bin");
}

// A file that appears at the new name after dos_rename found it free, as
// another process could make it, is never replaced, whichever way the rename
// places the file: the no-replace rename refuses it, so does the hard link,
// and the plain rename's last check finds it.
TEST_F(Exclusive, ANameTakenAfterTheCheckIsNeverReplaced) {
    for (host::RenameWay way :
         {host::RenameWay::no_replace, host::RenameWay::link, host::RenameWay::checked}) {
        SCOPED_TRACE(static_cast<int>(way));
        host::files_force_rename_way(way);
        host::files_set_name_checked_hook([&](const std::string& to) {
            EXPECT_EQ(to, "C:\\GAMES\\NEW.TXT");
            scratch.write("C/Games/NEW.TXT", "theirs");
        });
        EXPECT_EQ(dos_rename("C:\\GAMES\\OTHER.TXT", "C:\\GAMES\\NEW.TXT"), DOS_NAME_TAKEN);
        EXPECT_EQ(entry("C/Games/NEW.TXT"), "theirs");
        EXPECT_EQ(entry("C/Games/Other.txt"), "other");
        // With the name free, each way places the file.
        host::files_set_name_checked_hook(nullptr);
        ASSERT_EQ(remove(c("Games/NEW.TXT").c_str()), 0);
        EXPECT_EQ(dos_rename("C:\\GAMES\\OTHER.TXT", "C:\\GAMES\\NEW.TXT"), 0);
        EXPECT_EQ(entry("C/Games/NEW.TXT"), "other");
        EXPECT_EQ(entry("C/Games/Other.txt"), "");
        ASSERT_EQ(rename(c("Games/NEW.TXT").c_str(), c("Games/Other.txt").c_str()), 0);
    }
}

// A file system that refuses both the no-replace rename (EINVAL) and hard
// links (EPERM), as exFAT through FUSE does, in a child process: a free name
// is taken by a plain rename, a taken one is refused as taken.
TEST_F(Exclusive, WithoutNoReplaceRenamesAndLinksAPlainRenameAfterACheckDoes) {
    in_faulty_child({{__NR_renameat2, EINVAL}, {__NR_linkat, EPERM}}, [&] {
        if (linkat(AT_FDCWD, c("Games/Other.txt").c_str(), AT_FDCWD, c("Games/Probe.txt").c_str(),
                   0) == 0 ||
            errno != EPERM)
            return 11;
        if (dos_rename("C:\\GAMES\\OTHER.TXT", "C:\\GAMES\\DATA.BIN") != DOS_NAME_TAKEN) return 12;
        if (dos_rename("C:\\GAMES\\OTHER.TXT", "C:\\GAMES\\MOVED.TXT") != 0) return 13;
        return 0;
    });
    EXPECT_EQ(entry("C/Games/Data.bin"), "data");
    EXPECT_EQ(entry("C/Games/Other.txt"), "");
    EXPECT_EQ(entry("C/Games/MOVED.TXT"), "other");
}

}  // namespace

namespace {

// What opens the entry that C:\GAMES\DATA.BIN resolves to; true when it got
// the file open.
struct Opener {
    const char* what;
    std::function<bool()> open;
};

void PrintTo(const Opener& o, std::ostream* os) { *os << o.what; }

const Opener OPENERS[] = {
    {"ReadStream",
     [] {
         dos_file* f = dos_fopen("C:\\GAMES\\DATA.BIN", "rb");
         return f && dos_fclose(f) == 0;
     }},
    {"WriteStream",
     [] {
         dos_file* f = dos_fopen("C:\\GAMES\\DATA.BIN", "wb");
         return f && dos_fwrite("mine", 4, f) == 4 && dos_fclose(f) == 0;
     }},
    {"Handle",
     [] {
         int16_t h = dos_open("C:\\GAMES\\DATA.BIN");
         if (h >= 0) dos_close(h);
         return h >= 0;
     }},
    {"KeptAttributes",
     [] { return dos_keep_attrs("C:\\GAMES\\OTHER.TXT", "C:\\GAMES\\DATA.BIN") == 0; }},
};

class SwappedBeforeOpen : public Exclusive, public ::testing::WithParamInterface<Opener> {};

// The entry is swapped for a link to a file outside the drive after it was
// looked up, just before it is opened, as another process could swap it:
// the open refuses the link, and the file it points to is untouched.
TEST_P(SwappedBeforeOpen, TheLinkIsNotFollowed) {
    chmod((outside / "secret.txt").c_str(), 0600);
    const struct stat before = [&] {
        struct stat st {};
        lstat((outside / "secret.txt").c_str(), &st);
        return st;
    }();
    bool swapped = false;
    host::files_set_open_hook([&](const std::string& at) {
        if (swapped || at != c("Games/Data.bin")) return;
        swapped = true;
        ASSERT_EQ(symlink((outside / "secret.txt").c_str(), c("Games/Swap").c_str()), 0);
        ASSERT_EQ(rename(c("Games/Swap").c_str(), at.c_str()), 0);
    });
    EXPECT_FALSE(GetParam().open());
    EXPECT_TRUE(swapped);
    EXPECT_EQ(outside.read("secret.txt"), "outside");
    struct stat after;
    ASSERT_EQ(lstat((outside / "secret.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

INSTANTIATE_TEST_SUITE_P(Opens, SwappedBeforeOpen, ::testing::ValuesIn(OPENERS),
                         [](const ::testing::TestParamInfo<Opener>& i) {
                             return std::string(i.param.what);
                         });

// Through a link on the drive: its target is swapped for a link out of the
// drive just before the open, which walks beneath the drive's folder and so
// refuses it, for reading and for writing.
TEST_F(Exclusive, ALinkTargetSwappedForALinkOutOfTheDriveIsRefused) {
    ASSERT_EQ(symlink("Data.bin", c("Games/Link.bin").c_str()), 0);
    for (const char* mode : {"rb", "wb"}) {
        SCOPED_TRACE(mode);
        scratch.write("C/Games/Data.bin", "data");
        host::files_set_open_hook([&](const std::string& at) {
            if (at != c("Games/Data.bin")) return;
            ASSERT_EQ(unlink(at.c_str()), 0);
            ASSERT_EQ(symlink((outside / "secret.txt").c_str(), at.c_str()), 0);
        });
        dos_file* f = dos_fopen("C:\\GAMES\\LINK.BIN", mode);
        EXPECT_EQ(f, nullptr);
        if (f) dos_fclose(f);
        EXPECT_EQ(outside.read("secret.txt"), "outside");
        host::files_set_open_hook(nullptr);
        ASSERT_EQ(unlink(c("Games/Data.bin").c_str()), 0);
    }
}

// A file or a link that takes the name after dos_fcreate found it free, just
// before the create, is neither opened nor emptied nor followed: the name is
// taken.
TEST_F(Exclusive, ANameTakenJustBeforeTheCreateIsLeftAlone) {
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a file");
        host::files_set_open_hook([&](const std::string& at) {
            if (at != c("Games/NEW.$$$")) return;
            if (link)
                ASSERT_EQ(symlink((outside / "secret.txt").c_str(), at.c_str()), 0);
            else
                scratch.write("C/Games/NEW.$$$", "theirs");
        });
        int16_t status = -1;
        EXPECT_EQ(dos_fcreate("C:\\GAMES\\NEW.$$$", &status), nullptr);
        EXPECT_EQ(status, DOS_NAME_TAKEN);
        EXPECT_EQ(entry("C/Games/NEW.$$$"),
                  link ? "link:" + (outside / "secret.txt") : std::string("theirs"));
        EXPECT_EQ(outside.read("secret.txt"), "outside");
        host::files_set_open_hook(nullptr);
        ASSERT_EQ(unlink(c("Games/NEW.$$$").c_str()), 0);
    }
}

}  // namespace
