// Each failing file service leaves the record of files_last_failure: the
// service, the DOS name it was given and the host's error, the kernel's own
// where a call failed (a read-only or full file system, a failing disk made
// real by a seccomp filter in a child; not write, which the sanitizers need),
// else the cause the drives layer names.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>

#include "dos_fs.h"
#include "files.h"
#include "install_fixture.h"
#include "syscall_fault.h"

namespace {

constexpr long NO_FAULT = -1;  // 0 is a call's number (read)

struct Case {
    const char* name;
    host::FileOp op;
    const char* dos_name;  // the name the record must hold
    const char* new_name;  // for a rename
    int error;
    long failing_syscall;  // made to fail with EIO in the child, or NO_FAULT
    // Lays out what the service meets (in the parent).
    std::function<void(const ScratchDir&)> layout;
    // Calls the service, in the child; true when it reported the failure.
    std::function<bool(const ScratchDir&)> call;
};

void PrintTo(const Case& k, std::ostream* os) { *os << k.name; }

void nothing(const ScratchDir&) {}

// Writes one chunk to a new file and commits it; false when either fails.
bool write_and_commit(const char* name, size_t bytes) {
    dos_file* f = dos_fopen(name, "wb");
    if (!f) return false;
    static char chunk[8192];
    bool ok = true;
    for (size_t done = 0; ok && done < bytes; done += sizeof chunk)
        ok = dos_fwrite(chunk, sizeof chunk, f) == sizeof chunk;
    ok = ok && dos_fcommit(f) == 0;
    return dos_fclose(f) == 0 && ok;
}

// A file-size limit of 16 KiB for this process, the writes beyond it refused
// by the kernel (EFBIG).
void limit_file_size() {
    struct rlimit r;
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = 16384;
    setrlimit(RLIMIT_FSIZE, &r);
}

// Why a case could not be set up in the child, for the parent to skip it.
char skip_reason[128];

// Drive E: on a full file system of its own, a 32 KiB tmpfs mounted in the
// child's own mount namespace (it goes with the child).
bool full_drive_e(const ScratchDir& s) {
    const std::string at = s / "E";
    std::string err;
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mkdir(at.c_str(), 0755) != 0 || mount("tmpfs", at.c_str(), "tmpfs", 0, "size=32k") != 0) {
        snprintf(skip_reason, sizeof skip_reason, "cannot mount a small tmpfs here: %s",
                 strerror(errno));
        return false;
    }
    return host::drives_map('E', at, &err);
}

const Case CASES[] = {
    {"CreateInAMissingDirectory", host::FileOp::create, "C:\\NONE\\NEW.TXT", "", ENOENT, NO_FAULT,
     nothing, [](const ScratchDir&) { return !dos_fcreate("C:\\NONE\\NEW.TXT", nullptr); }},
    {"CreateOverATakenName", host::FileOp::create, "C:\\OLD.TXT", "", EEXIST, NO_FAULT,
     [](const ScratchDir& s) { s.write("C/OLD.TXT", "old"); },
     [](const ScratchDir&) {
         int16_t status = 0;
         return !dos_fcreate("C:\\OLD.TXT", &status) && status == DOS_NAME_TAKEN;
     }},
    {"CreateBelowAFile", host::FileOp::create, "C:\\OLD.TXT\\NEW.TXT", "", ENOTDIR, NO_FAULT,
     [](const ScratchDir& s) { s.write("C/OLD.TXT", "old"); },
     [](const ScratchDir&) { return !dos_fcreate("C:\\OLD.TXT\\NEW.TXT", nullptr); }},
    {"CreateOnAnUnmappedDrive", host::FileOp::create, "Q:\\NEW.TXT", "", ENODEV, NO_FAULT, nothing,
     [](const ScratchDir&) { return !dos_fcreate("Q:\\NEW.TXT", nullptr); }},
    {"CreateRefusedByTheKernel", host::FileOp::create, "C:\\NEW.TXT", "", EIO, __NR_openat, nothing,
     [](const ScratchDir&) { return !dos_fcreate("C:\\NEW.TXT", nullptr); }},
    {"WriteBeyondTheFileSizeLimit", host::FileOp::write, "C:\\BIG.TXT", "", EFBIG, NO_FAULT,
     nothing,
     [](const ScratchDir&) {
         limit_file_size();
         return !write_and_commit("C:\\BIG.TXT", 128 * 1024);
     }},
    {"WriteOnAFullDisk", host::FileOp::write, "E:\\BIG.TXT", "", ENOSPC, NO_FAULT, nothing,
     [](const ScratchDir& s) {
         return full_drive_e(s) && !write_and_commit("E:\\BIG.TXT", 128 * 1024);
     }},
    {"CommitOnAFailingDisk", host::FileOp::commit, "C:\\NEW.TXT", "", EIO, __NR_fsync, nothing,
     [](const ScratchDir&) { return !write_and_commit("C:\\NEW.TXT", 8192); }},
    {"RenameOfAMissingFile", host::FileOp::rename, "C:\\NONE.TXT", "C:\\NEW.TXT", ENOENT, NO_FAULT,
     nothing, [](const ScratchDir&) { return dos_rename("C:\\NONE.TXT", "C:\\NEW.TXT") != 0; }},
    {"RenameOntoATakenName", host::FileOp::rename, "C:\\OLD.TXT", "C:\\TAKEN.TXT", EEXIST, NO_FAULT,
     [](const ScratchDir& s) {
         s.write("C/OLD.TXT", "old");
         s.write("C/TAKEN.TXT", "taken");
     },
     [](const ScratchDir&) {
         return dos_rename("C:\\OLD.TXT", "C:\\TAKEN.TXT") == DOS_NAME_TAKEN;
     }},
    {"RenameAcrossDrives", host::FileOp::rename, "C:\\OLD.TXT", "D:\\OLD.TXT", EXDEV, NO_FAULT,
     [](const ScratchDir& s) { s.write("C/OLD.TXT", "old"); },
     [](const ScratchDir&) { return dos_rename("C:\\OLD.TXT", "D:\\OLD.TXT") != 0; }},
    {"RenameOfADirectory", host::FileOp::rename, "C:\\DIR", "C:\\NEW", EISDIR, NO_FAULT,
     [](const ScratchDir& s) { s.mkdirs("C/DIR"); },
     [](const ScratchDir&) { return dos_rename("C:\\DIR", "C:\\NEW") != 0; }},
    {"RenameRefusedByTheKernel", host::FileOp::rename, "C:\\OLD.TXT", "C:\\NEW.TXT", EIO,
     __NR_renameat2, [](const ScratchDir& s) { s.write("C/OLD.TXT", "old"); },
     [](const ScratchDir&) { return dos_rename("C:\\OLD.TXT", "C:\\NEW.TXT") != 0; }},
    {"RemoveOfAMissingFile", host::FileOp::remove, "C:\\NONE.TXT", "", ENOENT, NO_FAULT, nothing,
     [](const ScratchDir&) { return dos_remove("C:\\NONE.TXT") != 0; }},
    {"RemoveOfAReadOnlyFile", host::FileOp::remove, "C:\\OLD.TXT", "", EACCES, NO_FAULT,
     [](const ScratchDir& s) {
         s.write("C/OLD.TXT", "old");
         s.set_readonly("C/OLD.TXT");
     },
     [](const ScratchDir&) { return dos_remove("C:\\OLD.TXT") != 0; }},
    {"RemoveRefusedByTheKernel", host::FileOp::remove, "C:\\OLD.TXT", "", EIO, __NR_unlinkat,
     [](const ScratchDir& s) { s.write("C/OLD.TXT", "old"); },
     [](const ScratchDir&) { return dos_remove("C:\\OLD.TXT") != 0; }},
    {"CommitOfAMissingDirectory", host::FileOp::commit_dir, "C:\\NONE\\SUB", "", ENOENT, NO_FAULT,
     nothing, [](const ScratchDir&) { return dos_commit_dir("C:\\NONE\\SUB") != 0; }},
    {"CommitOfADirectoryOnAFailingDisk", host::FileOp::commit_dir, "C:\\DIR", "", EIO, __NR_fsync,
     [](const ScratchDir& s) { s.mkdirs("C/DIR"); },
     [](const ScratchDir&) { return dos_commit_dir("C:\\DIR") != 0; }},
    {"OpenOfAMissingFile", host::FileOp::open, "C:\\NONE.TXT", "", ENOENT, NO_FAULT, nothing,
     [](const ScratchDir&) { return !dos_fopen("C:\\NONE.TXT", "rb"); }},
    {"OpenOfANameDosCannotHold", host::FileOp::open, "C:\\A=B", "", EINVAL, NO_FAULT,
     [](const ScratchDir& s) { s.write("C/a=b", "x"); },
     [](const ScratchDir&) { return !dos_fopen("C:\\A=B", "rb"); }},
    {"OpenOfADirectory", host::FileOp::open, "C:\\DIR", "", EISDIR, NO_FAULT,
     [](const ScratchDir& s) { s.mkdirs("C/DIR"); },
     [](const ScratchDir&) { return !dos_fopen("C:\\DIR", "rb"); }},
    {"OpenOfAReadOnlyFileToWrite", host::FileOp::open, "C:\\OLD.TXT", "", EACCES, NO_FAULT,
     [](const ScratchDir& s) {
         s.write("C/OLD.TXT", "old");
         s.set_readonly("C/OLD.TXT");
     },
     [](const ScratchDir&) { return !dos_fopen("C:\\OLD.TXT", "wb"); }},
    {"ReadOnAFailingDisk", host::FileOp::read, "C:\\OLD.TXT", "", EIO, __NR_read,
     [](const ScratchDir& s) { s.write("C/OLD.TXT", "old"); },
     [](const ScratchDir&) {
         dos_file* f = dos_fopen("C:\\OLD.TXT", "rb");
         char buf[16];
         bool failed = f && dos_fread(buf, sizeof buf, f) == 0;
         if (f) dos_fclose(f);
         return failed;
     }},
    {"OpenRefusedByTheKernel", host::FileOp::open, "C:\\OLD.TXT", "", EIO, __NR_openat,
     [](const ScratchDir& s) { s.write("C/OLD.TXT", "old"); },
     [](const ScratchDir&) { return !dos_fopen("C:\\OLD.TXT", "rb"); }},
};

class LastFailure : public DriveFixture, public ::testing::WithParamInterface<Case> {};

// The child's finding, sent back through a pipe.
struct Finding {
    bool failed;
    bool recorded;
    host::FileOp op;
    char dos_name[64];
    char new_name[64];
    int error;
    char skip[128];
};

TEST_P(LastFailure, NamesTheServiceTheNameAndTheHostError) {
    const Case& k = GetParam();
    scratch.mkdirs("D");
    std::string err;
    ASSERT_TRUE(host::drives_map('D', scratch / "D", &err)) << err;
    k.layout(scratch);
    ASSERT_EQ(host::files_last_failure(), nullptr);

    Finding f{};
    ASSERT_TRUE(run_in_child<Finding>(
        [&](Finding* f) {
            if (k.failing_syscall != NO_FAULT && !fail_syscall(k.failing_syscall, EIO)) return;
            f->failed = k.call(scratch);
            memcpy(f->skip, skip_reason, sizeof f->skip);
            if (const host::FileFailure* r = host::files_last_failure()) {
                f->recorded = true;
                f->op = r->op;
                snprintf(f->dos_name, sizeof f->dos_name, "%s", r->dos_name.c_str());
                snprintf(f->new_name, sizeof f->new_name, "%s", r->new_name.c_str());
                f->error = r->host_error;
            }
        },
        &f));

    if (f.skip[0]) GTEST_SKIP() << f.skip;
    EXPECT_TRUE(f.failed) << "the service did not fail";
    ASSERT_TRUE(f.recorded) << "no failure recorded";
    EXPECT_STREQ(host::file_op_name(f.op), host::file_op_name(k.op));
    EXPECT_STREQ(f.dos_name, k.dos_name);
    EXPECT_STREQ(f.new_name, k.new_name);
    EXPECT_EQ(f.error, k.error) << strerror(f.error) << ", not " << strerror(k.error);
}

INSTANTIATE_TEST_SUITE_P(Services, LastFailure, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// A later success leaves the record of the failure before it; drives_reset
// forgets it.
TEST_F(DriveFixture, TheRecordStaysUntilTheNextFailureOrAReset) {
    EXPECT_EQ(dos_remove("C:\\NONE.TXT"), 1);
    ASSERT_TRUE(write_and_commit("C:\\NEW.TXT", 8192));
    ASSERT_NE(host::files_last_failure(), nullptr);
    EXPECT_EQ(host::files_last_failure()->op, host::FileOp::remove);
    EXPECT_EQ(host::files_last_failure()->dos_name, "C:\\NONE.TXT");

    EXPECT_EQ(dos_rename("C:\\NEW.TXT", "C:\\NEW.TXT"), DOS_NAME_TAKEN);
    EXPECT_EQ(host::files_last_failure()->op, host::FileOp::rename);
    EXPECT_EQ(host::files_last_failure()->host_error, EEXIST);

    host::drives_reset();
    EXPECT_EQ(host::files_last_failure(), nullptr);
}

// Under the directory lock a change that failed stays the record when a name
// is found taken after it (the undo's test for a cut-off placing), and the
// lock's next taking starts afresh; a failure of another cause replaces it.
TEST_F(DriveFixture, UnderTheLockATakenNameLeavesTheFailedChangeOnRecord) {
    scratch.write("C/OLD.TXT", "old");
    scratch.set_readonly("C/OLD.TXT");
    scratch.write("C/A.TXT", "a");
    scratch.write("C/B.TXT", "b");
    const auto last = [] { return *host::files_last_failure(); };
    ASSERT_EQ(dos_lock_dir("C:\\"), 0);
    EXPECT_NE(dos_remove("C:\\OLD.TXT"), 0);
    EXPECT_EQ(dos_rename("C:\\A.TXT", "C:\\B.TXT"), DOS_NAME_TAKEN);
    EXPECT_EQ(dos_fcreate("C:\\B.TXT", nullptr), nullptr);
    EXPECT_EQ(last().op, host::FileOp::remove);
    EXPECT_EQ(last().host_error, EACCES);
    EXPECT_EQ(dos_remove("C:\\NONE.TXT"), 1);
    EXPECT_EQ(last().dos_name, "C:\\NONE.TXT") << "another cause replaces it";
    dos_unlock_dir();

    EXPECT_EQ(dos_rename("C:\\A.TXT", "C:\\B.TXT"), DOS_NAME_TAKEN);
    EXPECT_EQ(last().op, host::FileOp::rename) << "without the lock, the next failure replaces it";
    ASSERT_EQ(dos_lock_dir("C:\\"), 0);
    EXPECT_EQ(dos_rename("C:\\A.TXT", "C:\\B.TXT"), DOS_NAME_TAKEN);
    EXPECT_EQ(last().op, host::FileOp::rename);
    EXPECT_EQ(last().host_error, EEXIST) << "a taken name alone is recorded";
    dos_unlock_dir();
}

}  // namespace
