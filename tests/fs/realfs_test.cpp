// The installation onto real exFAT and NTFS file systems, each made fresh in
// an image file and mounted through FUSE, with the demo drive copied onto it
// and the game directory holding older versions of the ten files. A whole
// install replaces them all; a failure, a full file system or Esc part way
// leaves the drive exactly as it was, byte for byte and name for name; a
// crash (SIGKILL) at any point, followed by a second run, leaves all ten new,
// and no name of the installer's own (ending ".$$$") anywhere.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "dos_fs.h"
#include "ega.h"
#include "install.h"
#include "install_fixture.h"
#include "mounted_image.h"
#include "mouse.h"
#include "pc.h"
#include "run_fixture.h"
#include "run_launcher.h"

namespace fs = std::filesystem;

namespace {

// Room for the demo drive and two sets of the ten files, with plenty to spare;
// and a small one, to fill up.
constexpr int IMAGE_MEGABYTES = 64;
constexpr int SMALL_IMAGE_MEGABYTES = 8;

std::string old_bytes(int i) { return "an older " + std::string(files[i].name) + "\r\n"; }

// Every entry below `root` by its exact name: folders as "/", files as their bytes.
std::map<std::string, std::string> contents(const std::string& root) {
    std::map<std::string, std::string> all;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        std::string rel = fs::relative(it->path(), root).string();
        all[rel] = it->is_directory() ? "/" : read_host_file(it->path().string());
    }
    return all;
}

// Names of the installer's own (its new files, the old ones set aside, its
// journal) below `root`.
std::vector<std::string> own_names(const std::string& root) {
    std::vector<std::string> own;
    for (const auto& [rel, bytes] : contents(root))
        if (rel.size() >= 4 && rel.compare(rel.size() - 4, 4, ".$$$") == 0) own.push_back(rel);
    return own;
}

// What differs between two listings, for a failure's message.
std::string listing_differences(const std::map<std::string, std::string>& before,
                                const std::map<std::string, std::string>& after) {
    std::string d;
    for (const auto& [rel, bytes] : before) {
        auto it = after.find(rel);
        if (it == after.end())
            d += "\n  gone: " + rel;
        else if (it->second != bytes)
            d += "\n  changed: " + rel;
    }
    for (const auto& [rel, bytes] : after)
        if (!before.count(rel)) d += "\n  new: " + rel;
    return d;
}

// A point in the copy: the nth file change of one kind that the fault hook sees.
struct Point {
    const char* name;
    host::FileOp op;
    uint32_t nth;
};

void PrintTo(const Point& p, std::ostream* os) { *os << p.name; }

// In the writing of the new files (the first one takes 199 of the 212
// writes, so the 205th comes after several files are whole), in their
// commit, and in the exchange of old and new names.
const Point FAILURE_POINTS[] = {
    {"TheSixthCreate", host::FileOp::create, 6},    {"TheWrite205", host::FileOp::write, 205},
    {"TheFirstCommit", host::FileOp::commit, 1},    {"TheFirstRename", host::FileOp::rename, 1},
    {"TheTwelfthRename", host::FileOp::rename, 12},
};
// The same, and the first removal (of a file set aside, or of the journal).
const Point CRASH_POINTS[] = {
    {"TheSixthCreate", host::FileOp::create, 6}, {"TheWrite205", host::FileOp::write, 205},
    {"TheFirstRename", host::FileOp::rename, 1}, {"TheTwelfthRename", host::FileOp::rename, 12},
    {"TheFirstRemove", host::FileOp::remove, 1},
};
const Point ESC_POINT = {"TheWrite205", host::FileOp::write, 205};

// What the child of a copy does when the copy comes to its point.
enum class AtPoint { fail, press_esc, crash };

// The child's exit code when the copy never came to its point.
constexpr int POINT_NOT_REACHED = 99;

// The demo drive on a fresh file system of kind `kind()`, mounted on root().
class OnRealFs : public support::DemoTest {
protected:
    virtual ImageKind kind() const = 0;

    void SetUp() override {
        std::string why = image_.mount(kind(), tmp / "image", root(), megabytes_);
        if (!why.empty())
            GTEST_SKIP() << "the " << image_kind_name(kind()) << " tests cannot run here: " << why;
        DemoTest::SetUp();
        if (HasFatalFailure()) return;
        use_unmarked_installer();  // the runs replace the older files below
        for (int i = 0; i < PAYLOAD_FILES; ++i)
            std::ofstream(game() + "/" + payload_host_name(i), std::ios::binary) << old_bytes(i);
        before_ = contents(root());
    }

    // Unmounted even after a failed assertion; the image goes with the scratch folder.
    void TearDown() override {
        EXPECT_EQ(image_.unmount(), "") << "the image did not unmount cleanly";
    }

    // A whole unattended run of the launcher on the drive.
    LauncherResult install() {
        return run_launcher({"--drive", "C=" + root() + "/C", "--unattended"}, std::nullopt,
                            root());
    }

    // The copy, in a child of this process, until the point: there the child
    // makes the change fail, presses Esc, or is killed. Returns the child's
    // wait status.
    int copy_until(const Point& p, AtPoint what) {
        fflush(stdout);
        fflush(stderr);
        pid_t pid = fork();
        if (pid == 0) {
            alarm(60);
            host::machine_reset();
            host::drives_reset();
            mouseok = 0;
            if (!host::drives_map('A', root(), nullptr) ||
                !host::drives_map('C', root() + "/C", nullptr) ||
                !host::drives_set_current('A', "\\", nullptr))
                _exit(100);
            setmode(16);
            uint32_t seen = 0;
            bool reached = false;
            host::files_set_fault_hook([&](uint32_t, host::FileOp op, const std::string&) {
                if (op != p.op || ++seen != p.nth) return true;
                reached = true;
                if (what == AtPoint::crash) kill(getpid(), SIGKILL);
                if (what == AtPoint::press_esc) host::kb_push(27, 0x01);
                return what != AtPoint::fail;
            });
            int16_t t = install_software('C', "games\\wreck");
            _exit(reached ? t : POINT_NOT_REACHED);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    void expect_as_before() {
        std::map<std::string, std::string> after = contents(root());
        EXPECT_TRUE(after == before_)
            << "the drive is not as it was:" << listing_differences(before_, after);
    }

    // Each of the ten files whole, nothing else changed, and no own name left.
    void expect_all_new(const LauncherResult& r) {
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(identical_files(), PAYLOAD_FILES);
        std::map<std::string, std::string> want = before_;
        for (int i = 0; i < PAYLOAD_FILES; ++i)
            want["C/Games/Wreck/" + payload_host_name(i)] = payload(i);
        std::map<std::string, std::string> have = contents(root());
        EXPECT_TRUE(have == want) << "besides the ten files:" << listing_differences(want, have);
        EXPECT_EQ(own_names(root()), std::vector<std::string>{});
    }

    // Fills the file system with a file of zeros at its root until no more
    // than `bytes` (in whole blocks) stay free; before_ then includes it.
    void fill_leaving(uint64_t bytes) {
        struct statvfs v;
        ASSERT_EQ(statvfs(root().c_str(), &v), 0) << strerror(errno);
        const uint64_t block = v.f_frsize ? v.f_frsize : v.f_bsize;
        const uint64_t keep = (bytes + block - 1) / block * block;
        uint64_t left = uint64_t(v.f_bavail) * block;
        ASSERT_GT(left, keep) << "the image is too small for the test";
        left -= keep;
        std::ofstream filler(root() + "/filler", std::ios::binary);
        const std::string zeros(1 << 16, '\0');
        for (; left > 0 && filler; left -= std::min<uint64_t>(left, zeros.size()))
            filler.write(zeros.data(), std::streamsize(std::min<uint64_t>(left, zeros.size())));
        filler.close();
        before_ = contents(root());
    }

    int megabytes_ = IMAGE_MEGABYTES;
    MountedImage image_;
    std::map<std::string, std::string> before_;  // below root(), before the run
};

class RealFs : public OnRealFs, public ::testing::WithParamInterface<ImageKind> {
    ImageKind kind() const override { return GetParam(); }
};

class RealFsAtAPoint : public OnRealFs,
                       public ::testing::WithParamInterface<std::tuple<ImageKind, Point>> {
    ImageKind kind() const override { return std::get<0>(GetParam()); }

protected:
    const Point& point() const { return std::get<1>(GetParam()); }
};
// On a small image, to fill.
class RealFsFull : public RealFs {
protected:
    RealFsFull() { megabytes_ = SMALL_IMAGE_MEGABYTES; }
};

using RealFsFailure = RealFsAtAPoint;
using RealFsCrash = RealFsAtAPoint;

TEST_P(RealFs, AWholeInstallReplacesTheTenFilesAndLeavesNothingElse) { expect_all_new(install()); }

TEST_P(RealFs, EscDuringTheCopyLeavesTheDriveAsItWas) {
    int status = copy_until(ESC_POINT, AtPoint::press_esc);
    ASSERT_TRUE(WIFEXITED(status)) << "the copy was killed by signal " << WTERMSIG(status);
    ASSERT_NE(WEXITSTATUS(status), POINT_NOT_REACHED) << "the copy ended before " << ESC_POINT.name;
    EXPECT_EQ(WEXITSTATUS(status), RESULT_USER_ABORT);
    expect_as_before();
}

// Room for the largest of the new files, but not for all of them.
TEST_P(RealFsFull, AFullFileSystemLeavesTheDriveAsItWas) {
    fill_leaving(files[0].size);
    ASSERT_FALSE(HasFatalFailure());
    LauncherResult r = install();
    // The file system may refuse the next file's creation (11) or its bytes (12).
    if (r.exit_code == 11)
        EXPECT_EQ(r.out.rfind("Not installed: \"Error creating file in wreck directory\"", 0), 0u)
            << r.out;
    else
        EXPECT_EQ(r.exit_code, 12) << r.out << r.err;
    expect_as_before();
}

TEST_P(RealFsFailure, AFailedChangeLeavesTheDriveAsItWas) {
    int status = copy_until(point(), AtPoint::fail);
    ASSERT_TRUE(WIFEXITED(status)) << "the copy was killed by signal " << WTERMSIG(status);
    ASSERT_NE(WEXITSTATUS(status), POINT_NOT_REACHED) << "the copy never came to " << point().name;
    EXPECT_NE(WEXITSTATUS(status), RESULT_OK) << "the copy says it installed after a failure";
    expect_as_before();
}

TEST_P(RealFsCrash, ASecondRunAfterACrashLeavesAllTenNewAndNoOwnName) {
    int status = copy_until(point(), AtPoint::crash);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the copy never came to " << point().name << " (it ended with status " << status << ")";
    expect_all_new(install());
}

std::string kind_param(const ::testing::TestParamInfo<ImageKind>& i) {
    return image_kind_name(i.param);
}
std::string point_param(const ::testing::TestParamInfo<std::tuple<ImageKind, Point>>& i) {
    return std::string(image_kind_name(std::get<0>(i.param))) + "_" + std::get<1>(i.param).name;
}

const ImageKind KINDS[] = {ImageKind::exfat, ImageKind::ntfs};

INSTANTIATE_TEST_SUITE_P(Kinds, RealFs, ::testing::ValuesIn(KINDS), kind_param);
INSTANTIATE_TEST_SUITE_P(Kinds, RealFsFull, ::testing::ValuesIn(KINDS), kind_param);
INSTANTIATE_TEST_SUITE_P(Points, RealFsFailure,
                         ::testing::Combine(::testing::ValuesIn(KINDS),
                                            ::testing::ValuesIn(FAILURE_POINTS)),
                         point_param);
INSTANTIATE_TEST_SUITE_P(Points, RealFsCrash,
                         ::testing::Combine(::testing::ValuesIn(KINDS),
                                            ::testing::ValuesIn(CRASH_POINTS)),
                         point_param);

}  // namespace
