// What a replaced file passes on (dos_keep_attrs): the new file gets the old
// one's permission bits, owner, group and access list, committed, and takes
// the old host name's case when it is renamed onto the old DOS name, in the
// same process or in another one that finishes a run cut off by a crash. A
// file moved aside and put back by another process comes home under its own
// name. Where this process may not give a file the old owner, the check says
// so before anything is written, and tells whose the file is.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "dos_fs.h"
#include "files.h"
#include "install_fixture.h"
#include "syscall_fault.h"

namespace {

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;
constexpr const char* ACL_ACCESS = "system.posix_acl_access";
constexpr const char* ACL_DEFAULT = "system.posix_acl_default";

// An access list as the kernel takes it in system.posix_acl_access: version
// 2, then (tag, permissions, id) entries in the order of their tags.
enum AclTag : uint16_t { USER_OBJ = 1, USER = 2, GROUP_OBJ = 4, GROUP = 8, MASK = 16, OTHER = 32 };
struct AclEntry {
    AclTag tag;
    uint16_t perm;
    uint32_t id;
};
constexpr uint32_t NO_ID = 0xFFFFFFFF;

std::string acl_bytes(const std::vector<AclEntry>& entries) {
    std::string out;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const AclEntry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return out;
}

// The value of extended attribute `name` of the file at `path`; "" for none.
std::string xattr_of(const std::string& path, const char* name) {
    char buf[4096];
    ssize_t n = lgetxattr(path.c_str(), name, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The names of the extended attributes of the file at `path`.
std::string xattr_names(const std::string& path) {
    char buf[4096];
    ssize_t n = llistxattr(path.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// What dos_keep_attrs passes on, as lstat and the access list show it.
struct Attrs {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string acl;
    bool operator==(const Attrs& o) const {
        return mode == o.mode && uid == o.uid && gid == o.gid && acl == o.acl;
    }
    bool operator!=(const Attrs& o) const { return !(*this == o); }
};

void PrintTo(const Attrs& a, std::ostream* os) {
    *os << "mode " << std::oct << a.mode << std::dec << ", owner " << a.uid << ":" << a.gid
        << ", access list of " << a.acl.size() << " bytes";
}

Attrs attrs_of(const std::string& path) {
    struct stat st;
    Attrs a;
    if (lstat(path.c_str(), &st) != 0) return a;
    a.mode = st.st_mode & 07777;
    a.uid = st.st_uid;
    a.gid = st.st_gid;
    a.acl = xattr_of(path, ACL_ACCESS);
    return a;
}

// Runs `body` in a child process; its return is the child's exit code, and
// the child may also end itself by a signal. Returns the wait status.
int in_child(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// As in_child, with the child running as nobody (no supplementary groups).
int as_nobody(const std::function<int()>& body) {
    return in_child([&] {
        if (setgroups(0, nullptr) != 0 || setresgid(NOGROUP, NOGROUP, NOGROUP) != 0 ||
            setresuid(NOBODY, NOBODY, NOBODY) != 0)
            return 99;
        return body();
    });
}

// An old file in C:\GAMES before the copy: its host name, bytes, owner,
// mode and access list (set after the mode, so the mode's group bits are the
// list's mask).
struct Old {
    const char* what;
    const char* host;
    uid_t uid;
    gid_t gid;
    mode_t mode;
    std::vector<AclEntry> acl;
};

void PrintTo(const Old& o, std::ostream* os) { *os << o.what; }

const Old OLDS[] = {
    {"NobodysLowerCase", "keyboard.cok", NOBODY, NOGROUP, 0640, {}},
    {"RootsMixedCaseSetUid", "KeyBoard.Cok", 0, NOGROUP, 04755, {}},
    {"UpperCaseSetGid", "KEYBOARD.COK", NOBODY, 0, 02711, {}},
    {"WithAnAccessList",
     "Keyboard.cok",
     0,
     0,
     0640,
     {{USER_OBJ, 6, NO_ID},
      {USER, 6, NOBODY},
      {GROUP_OBJ, 4, NO_ID},
      {GROUP, 4, NOGROUP},
      {MASK, 6, NO_ID},
      {OTHER, 0, NO_ID}}},
};

class Keep : public DriveFixture {
protected:
    void SetUp() override {
        DriveFixture::SetUp();
        scratch.mkdirs("C/Games");
        // Where nobody can reach it.
        ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
        ASSERT_EQ(chmod(c("").c_str(), 0755), 0);
        ASSERT_EQ(chmod(c("Games").c_str(), 0777), 0);
    }
    std::string game(const std::string& host) const { return c("Games/" + host); }
    // The old file `o`, with everything it has beside its bytes.
    void make_old(const Old& o) {
        scratch.write("C/Games/" + std::string(o.host), "old");
        const std::string p = game(o.host);
        ASSERT_EQ(chown(p.c_str(), o.uid, o.gid), 0);
        ASSERT_EQ(chmod(p.c_str(), o.mode), 0);
        if (!o.acl.empty()) {
            const std::string acl = acl_bytes(o.acl);
            ASSERT_EQ(setxattr(p.c_str(), ACL_ACCESS, acl.data(), acl.size(), 0), 0)
                << strerror(errno);
        }
        before = attrs_of(p);
    }
    // A new file under the temporary name, as the copy writes it.
    static int16_t write_new(const char* bytes) {
        int16_t status;
        dos_file* f = dos_fcreate("C:\\GAMES\\WRNEW000.$$$", &status);
        if (!f) return 1;
        const uint16_t n = static_cast<uint16_t>(strlen(bytes));
        if (dos_fwrite(bytes, n, f) != n) return 2;
        return dos_fclose(f);
    }
    // Games holds exactly `host` with `bytes` and the old file's attributes,
    // and, once the directory is committed as a run commits it after its
    // renames, nothing of this layer's own is left on it.
    void expect_only(const std::string& host, const char* bytes) {
        EXPECT_EQ(dos_commit_dir("C:\\GAMES\\KEYBOARD.COK"), 0);
        EXPECT_EQ(scratch.files_below("C/Games"), std::vector<std::string>{host});
        EXPECT_EQ(scratch.read("C/Games/" + host), bytes);
        EXPECT_EQ(attrs_of(game(host)), before);
        EXPECT_EQ(xattr_names(game(host)).find("user."), std::string::npos);
    }
    Attrs before;
};

class KeepOld : public Keep, public ::testing::WithParamInterface<Old> {};

TEST_P(KeepOld, TheNewFileGetsWhatTheOldOneHasAndItsHostName) {
    const Old& o = GetParam();
    make_old(o);
    ASSERT_EQ(write_new("new"), 0);
    EXPECT_EQ(dos_keep_attrs("C:\\GAMES\\KEYBOARD.COK", nullptr), 0);
    EXPECT_NE(attrs_of(game("WRNEW000.$$$")), before);  // as created, before the keep
    ASSERT_EQ(dos_keep_attrs("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WRNEW000.$$$"), 0);
    EXPECT_EQ(attrs_of(game("WRNEW000.$$$")), before);
    EXPECT_EQ(attrs_of(game(o.host)), before);  // the old one as it was
    ASSERT_EQ(dos_rename("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WROLD000.$$$"), 0);
    ASSERT_EQ(dos_rename("C:\\GAMES\\WRNEW000.$$$", "C:\\GAMES\\KEYBOARD.COK"), 0);
    ASSERT_EQ(dos_remove("C:\\GAMES\\WROLD000.$$$"), 0);
    expect_only(o.host, "new");
}

// The run that wrote and kept the new file and moved the old one aside is
// killed before the new file takes its name; another process finishes it, or
// undoes it, with nothing of the first one's memory.
TEST_P(KeepOld, AReplacementFinishedByAnotherProcessKeepsThemToo) {
    const Old& o = GetParam();
    for (bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finished" : "undone");
        make_old(o);
        const int status = in_child([&] {
            if (write_new("new") != 0) return 1;
            if (dos_keep_attrs("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WRNEW000.$$$") != 0) return 2;
            if (dos_rename("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WROLD000.$$$") != 0) return 3;
            raise(SIGKILL);
            return 4;
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "child exit code " << WEXITSTATUS(status);
        host::drives_reset();
        std::string err;
        ASSERT_TRUE(host::drives_map('C', c(""), &err)) << err;
        if (finish) {
            ASSERT_EQ(dos_rename("C:\\GAMES\\WRNEW000.$$$", "C:\\GAMES\\KEYBOARD.COK"), 0);
            ASSERT_EQ(dos_remove("C:\\GAMES\\WROLD000.$$$"), 0);
            expect_only(o.host, "new");
        } else {
            ASSERT_EQ(dos_remove("C:\\GAMES\\WRNEW000.$$$"), 0);
            ASSERT_EQ(dos_rename("C:\\GAMES\\WROLD000.$$$", "C:\\GAMES\\KEYBOARD.COK"), 0);
            expect_only(o.host, "old");
        }
        ASSERT_EQ(unlink(game(o.host).c_str()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Olds, KeepOld, ::testing::ValuesIn(OLDS),
                         [](const ::testing::TestParamInfo<Old>& i) {
                             return std::string(i.param.what);
                         });

// In a folder that gives every new file its own group (set-group-ID), the new
// file still gets the old file's group.
TEST_F(Keep, ASetGidFolderGivesTheNewFileTheOldOnesGroup) {
    ASSERT_EQ(chown(c("Games").c_str(), 0, NOGROUP), 0);
    ASSERT_EQ(chmod(c("Games").c_str(), 02777), 0);
    make_old({"", "keyboard.cok", NOBODY, 0, 0664, {}});
    ASSERT_EQ(write_new("new"), 0);
    ASSERT_EQ(attrs_of(game("WRNEW000.$$$")).gid, NOGROUP);  // the folder's
    ASSERT_EQ(dos_keep_attrs("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WRNEW000.$$$"), 0);
    EXPECT_EQ(attrs_of(game("WRNEW000.$$$")), before);
}

// A folder's default access list gives every new file one; an old file
// without one passes that on too: the new file has none.
TEST_F(Keep, AnOldFileWithoutAnAccessListTakesTheInheritedOneAway) {
    make_old({"", "keyboard.cok", NOBODY, NOGROUP, 0640, {}});
    const std::string dflt = acl_bytes({{USER_OBJ, 7, NO_ID},
                                        {USER, 6, NOBODY},
                                        {GROUP_OBJ, 5, NO_ID},
                                        {MASK, 7, NO_ID},
                                        {OTHER, 5, NO_ID}});
    ASSERT_EQ(setxattr(c("Games").c_str(), ACL_DEFAULT, dflt.data(), dflt.size(), 0), 0)
        << strerror(errno);
    ASSERT_EQ(write_new("new"), 0);
    ASSERT_NE(xattr_of(game("WRNEW000.$$$"), ACL_ACCESS), "");
    ASSERT_EQ(dos_keep_attrs("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WRNEW000.$$$"), 0);
    EXPECT_EQ(attrs_of(game("WRNEW000.$$$")), before);
}

// A file moved aside by a process that is killed then, and put back by
// another, comes home under its own host name, without a trace of the
// record: moved by root, or by nobody whose file it is, readable or not.
TEST_F(Keep, AFileMovedAsideAndPutBackByAnotherProcessComesHome) {
    for (mode_t mode : {0604, 0200}) {
        for (bool nobody : {false, true}) {
            SCOPED_TRACE(std::string(nobody ? "nobody" : "root") + " " + std::to_string(mode));
            make_old({"", "KeyBoard.Cok", NOBODY, NOGROUP, mode, {}});
            auto move_aside = [&] {
                if (dos_rename("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WROLD000.$$$") != 0) return 1;
                raise(SIGKILL);
                return 2;
            };
            const int status = nobody ? as_nobody(move_aside) : in_child(move_aside);
            ASSERT_TRUE(WIFSIGNALED(status)) << "child exit code " << WEXITSTATUS(status);
            host::drives_reset();
            std::string err;
            ASSERT_TRUE(host::drives_map('C', c(""), &err)) << err;
            ASSERT_EQ(dos_rename("C:\\GAMES\\WROLD000.$$$", "C:\\GAMES\\KEYBOARD.COK"), 0);
            expect_only("KeyBoard.Cok", "old");
            ASSERT_EQ(unlink(game("KeyBoard.Cok").c_str()), 0);
        }
    }
}

// An old name that is a link to a file on the drive: the new file gets what
// that file has and the link's host name, the link itself is moved aside,
// and the file it points to is left as it was.
TEST_F(Keep, ALinkReplacedPassesOnItsFilesAttributesAndItsOwnName) {
    make_old({"", "real.cok", NOBODY, NOGROUP, 0640, {}});
    ASSERT_EQ(symlink("real.cok", game("keyboard.cok").c_str()), 0);
    ASSERT_EQ(write_new("new"), 0);
    ASSERT_EQ(dos_keep_attrs("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WRNEW000.$$$"), 0);
    ASSERT_EQ(dos_rename("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WROLD000.$$$"), 0);
    ASSERT_EQ(dos_rename("C:\\GAMES\\WRNEW000.$$$", "C:\\GAMES\\KEYBOARD.COK"), 0);
    EXPECT_EQ(scratch.read("C/Games/keyboard.cok"), "new");
    EXPECT_EQ(attrs_of(game("keyboard.cok")), before);
    EXPECT_EQ(attrs_of(game("real.cok")), before);
    EXPECT_EQ(scratch.read("C/Games/real.cok"), "old");
    struct stat st;
    ASSERT_EQ(lstat(game("WROLD000.$$$").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// In one run, an aside put back, then another file moved aside under the
// same name: the second keeps its own mode (it replaces nothing).
TEST_F(Keep, AFileMovedWhereAnotherCameHomeFromKeepsItsOwnMode) {
    scratch.write("C/Games/first.txt", "first");
    scratch.write("C/Games/second.txt", "second");
    ASSERT_EQ(chmod(game("first.txt").c_str(), 0600), 0);
    ASSERT_EQ(chmod(game("second.txt").c_str(), 0664), 0);
    ASSERT_EQ(dos_rename("C:\\GAMES\\FIRST.TXT", "C:\\GAMES\\WROLD000.$$$"), 0);
    ASSERT_EQ(dos_rename("C:\\GAMES\\WROLD000.$$$", "C:\\GAMES\\FIRST.TXT"), 0);
    ASSERT_EQ(dos_rename("C:\\GAMES\\SECOND.TXT", "C:\\GAMES\\WROLD000.$$$"), 0);
    EXPECT_EQ(attrs_of(game("WROLD000.$$$")).mode, 0664u);
    EXPECT_EQ(attrs_of(game("first.txt")).mode, 0600u);
}

// What the keep changes is committed before it returns, as is the host name
// that a rename moving a file aside records on it: where the commit fails (a
// disk error, made real by fsync failing in a child), so do they. Where
// there was nothing to change, nothing needs committing.
TEST_F(Keep, AFailedCommitFailsTheKeepAndTheRenameThatRecords) {
    make_old({"", "keyboard.cok", NOBODY, NOGROUP, 0640, {}});
    scratch.write("C/Games/PLAIN.TXT", "plain");
    const int status = in_child([&] {
        if (write_new("new") != 0) return 1;
        if (!fail_syscall(__NR_fsync, EIO) || fsync(0) == 0) return 10;
        if (dos_keep_attrs("C:\\GAMES\\WRNEW000.$$$", "C:\\GAMES\\WRNEW000.$$$") != 0) return 3;
        if (dos_keep_attrs("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WRNEW000.$$$") == 0) return 2;
        if (dos_rename("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WROLD000.$$$") == 0) return 4;
        if (dos_rename("C:\\GAMES\\PLAIN.TXT", "C:\\GAMES\\OTHER.TXT") != 0) return 5;
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 10) << "this system lets no process install a seccomp filter";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(scratch.exists("C/Games/keyboard.cok"));
}

TEST_F(Keep, NothingIsKeptFromAFileThatIsNotThere) {
    ASSERT_EQ(write_new("new"), 0);
    const Attrs made = attrs_of(game("WRNEW000.$$$"));
    scratch.mkdirs("C/Games/Folder");
    for (const char* from : {"C:\\GAMES\\MISSING.TXT", "C:\\GAMES\\FOLDER", "Q:\\KEYBOARD.COK"}) {
        EXPECT_NE(dos_keep_attrs(from, nullptr), 0) << from;
        EXPECT_NE(dos_keep_attrs(from, "C:\\GAMES\\WRNEW000.$$$"), 0) << from;
    }
    EXPECT_EQ(attrs_of(game("WRNEW000.$$$")), made);
}

// Run as nobody: a file of root's cannot be replaced by one of nobody's, and
// the check says so, with the file and its owner, before anything is
// written; so does a file of nobody's in a group that nobody is not in. A
// file of nobody's own passes on all it has.
TEST_F(Keep, AnotherUsersFileIsRefusedWithItsOwnerWhereThatCannotBeKept) {
    struct Case {
        uid_t uid;
        gid_t gid;
        bool kept;
    };
    for (Case k : {Case{0, 0, false}, Case{NOBODY, 0, false}, Case{NOBODY, NOGROUP, true}}) {
        SCOPED_TRACE(std::to_string(k.uid) + ":" + std::to_string(k.gid));
        make_old({"", "keyboard.cok", k.uid, k.gid, 0606, {}});
        const std::string owner = getpwuid(k.uid)->pw_name, group = getgrgid(k.gid)->gr_name;
        const int status = as_nobody([&] {
            if (write_new("new") != 0) return 1;
            const host::KeepRefusal& why = host::files_keep_refusal();
            if (!k.kept) {
                if (dos_keep_attrs("C:\\GAMES\\KEYBOARD.COK", nullptr) == 0) return 2;
                if (why.path != game("keyboard.cok")) return 3;
                if (why.owner != owner || why.group != group) return 4;
                if (dos_keep_attrs("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WRNEW000.$$$") == 0)
                    return 5;
                return 0;
            }
            if (dos_keep_attrs("C:\\GAMES\\KEYBOARD.COK", nullptr) != 0) return 6;
            if (dos_keep_attrs("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WRNEW000.$$$") != 0) return 7;
            return why.path.empty() ? 0 : 8;
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        if (k.kept) {
            EXPECT_EQ(attrs_of(game("WRNEW000.$$$")), before);
        }
        ASSERT_EQ(unlink(game("WRNEW000.$$$").c_str()), 0);
        ASSERT_EQ(unlink(game("keyboard.cok").c_str()), 0);
    }
    host::drives_reset();
    EXPECT_EQ(host::files_keep_refusal().path, "");
}

}  // namespace
