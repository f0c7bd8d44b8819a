// A directory whose file system refuses the no-replace rename (or links too)
// learns the way that works there, for its later renames, and only that
// directory: the refusals are the kernel's, made real by a seccomp filter in
// a child process. The renames still never replace a file.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/syscall.h>

#include <ostream>
#include <string>

#include "dos_fs.h"
#include "files.h"
#include "install_fixture.h"
#include "syscall_fault.h"

namespace {

struct Refusal {
    const char* name;
    int rename_error;  // what renameat2 fails with
    int link_error;    // what linkat fails with; 0: links work
    host::RenameWay learnt;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

const Refusal REFUSALS[] = {
    {"NoReplaceUnknown", EINVAL, 0, host::RenameWay::link},
    {"NoRenameat2", ENOSYS, 0, host::RenameWay::link},
    {"NoLinksEither", EINVAL, EPERM, host::RenameWay::checked},
    {"LinksUnsupported", EINVAL, EOPNOTSUPP, host::RenameWay::checked},
};

// What the child found, sent back through a pipe.
struct Finding {
    bool filtered;
    int16_t first, taken, raced, second;      // the renames' results
    host::RenameWay in_a_before, in_a, in_b;  // the ways of C:\A and C:\B
};

class LearntRenameWay : public DriveFixture, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LearntRenameWay, IsLearntPerDirectoryAndNeverReplaces) {
    const Refusal& k = GetParam();
    scratch.write("C/A/ONE.TXT", "one");
    scratch.write("C/A/TWO.TXT", "two");
    scratch.write("C/A/KEEP.TXT", "keep");
    scratch.mkdirs("C/B");

    Finding f{};
    ASSERT_TRUE(run_in_child<Finding>(
        [&](Finding* f) {
            f->filtered = fail_syscall(__NR_renameat2, k.rename_error) &&
                          (k.link_error == 0 || fail_syscall(__NR_linkat, k.link_error));
            if (!f->filtered) return;
            f->in_a_before = host::files_rename_way_in("C:\\A");
            f->first = dos_rename("C:\\A\\ONE.TXT", "C:\\A\\NEW.TXT");
            f->taken = dos_rename("C:\\A\\TWO.TXT", "C:\\A\\KEEP.TXT");
            // Another process takes the name between the check and the rename.
            const std::string race = scratch / "C/A/RACE.TXT";
            host::files_set_name_checked_hook([race](const std::string&) {
                FILE* o = fopen(race.c_str(), "w");
                if (o) fputs("race", o), fclose(o);
            });
            f->raced = dos_rename("C:\\A\\TWO.TXT", "C:\\A\\RACE.TXT");
            host::files_set_name_checked_hook(nullptr);
            f->second = dos_rename("C:\\A\\TWO.TXT", "C:\\A\\OTHER.TXT");
            f->in_a = host::files_rename_way_in("C:\\A");
            f->in_b = host::files_rename_way_in("C:\\B");
        },
        &f));

    ASSERT_TRUE(f.filtered) << "the seccomp filter could not be installed";
    EXPECT_EQ(f.in_a_before, host::RenameWay::no_replace);
    EXPECT_EQ(f.first, 0);
    EXPECT_EQ(f.taken, DOS_NAME_TAKEN);
    EXPECT_EQ(f.raced, DOS_NAME_TAKEN);
    EXPECT_EQ(scratch.read("C/A/RACE.TXT"), "race");
    EXPECT_EQ(f.second, 0);
    EXPECT_EQ(f.in_a, k.learnt);
    EXPECT_EQ(f.in_b, host::RenameWay::no_replace);
    EXPECT_EQ(scratch.read("C/A/NEW.TXT"), "one");
    EXPECT_EQ(scratch.read("C/A/OTHER.TXT"), "two");
    EXPECT_EQ(scratch.read("C/A/KEEP.TXT"), "keep");
    EXPECT_FALSE(scratch.exists("C/A/ONE.TXT"));
    EXPECT_FALSE(scratch.exists("C/A/TWO.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Refusals, LearntRenameWay, ::testing::ValuesIn(REFUSALS),
                         [](const ::testing::TestParamInfo<Refusal>& i) { return i.param.name; });

// What a directory learnt goes with drives_reset; the way forced for tests
// is where every directory starts.
TEST_F(DriveFixture, ARenameWayLearntIsForgottenOnReset) {
    scratch.mkdirs("C/A");
    host::files_force_rename_way(host::RenameWay::checked);
    EXPECT_EQ(host::files_rename_way_in("C:\\A"), host::RenameWay::checked);
    host::drives_reset();
    std::string err;
    ASSERT_TRUE(host::drives_map('C', scratch / "C", &err)) << err;
    EXPECT_EQ(host::files_rename_way_in("C:\\A"), host::RenameWay::no_replace);
}

}  // namespace
