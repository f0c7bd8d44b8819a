// 3DfxWrec.exe in DOSBox with C: on a FAT12 image that DOSBox's own FAT driver
// serves (imgmount): the install, a disk without room for it, targets with
// hidden, system and read-only attributes. After every run fsck.fat must find
// the file system sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "dosbox_fixture.h"
#include "fat_image.h"
#include "install.h"

namespace dostest {
namespace {

const char* const GAME = "GAMES\\WRECK";

// The DOS name of payload file i on the image.
std::string target(int i) {
    std::string n = std::string(GAME) + "\\" + files[i].name;
    for (char& c : n) c = char(toupper((unsigned char)c));
    return n;
}

// The clusters that the ten new files and the journal take together.
long clusters_needed() {
    const long c = FatImage::CLUSTER_BYTES;
    long n = 1;  // the journal: ten lines, well below one cluster
    for (int i = 0; i < PAYLOAD_FILES; ++i) n += (long(files[i].size) + c - 1) / c;
    return n;
}

// Attribute letters without the archive bit, which only tells a backup
// program whether a file changed.
std::map<std::string, std::string> without_archive(std::map<std::string, std::string> names) {
    for (auto& [name, letters] : names)
        if (!letters.empty() && letters.back() == 'A') letters.pop_back();
    return names;
}

enum class Room { PLENTY, NONE, ONE_SHORT, EXACT };

struct FatCase {
    const char* name;
    bool older_files;                  // every target holds an older copy first
    std::map<int, const char*> attrs;  // mattrib's flags for some of those copies
    Room room;
    int16_t result;  // the result code that the result screen must show
    // A fault that the row shows and that is not mended yet (null: none).
    const char* known_failure = nullptr;
};

void PrintTo(const FatCase& c, std::ostream* os) { *os << c.name; }

class FatImageInstall : public DosboxTest, public ::testing::WithParamInterface<FatCase> {
protected:
    void SetUp() override {
        DosboxTest::SetUp();
        if (IsSkipped()) return;
        std::string missing = FatImage::missing_tools();
        if (!missing.empty())
            GTEST_SKIP() << "not installed: " << missing << " (scripts/deps.sh installs them)";
    }

    // A host run with the same keys that ends with `result`, for the pictures.
    HostPictures reference(int16_t result) {
        Plan plan{{"Return"}, {}};
        if (result == RESULT_UNPACK_ERROR)  // a payload byte that its check sum refuses
            plan.changed_byte = PAYLOAD_OFFSET + files[0].size + 400;
        if (result == RESULT_CREATE_ERROR)  // a directory where a target should be
            plan.prepare = [](const std::string& c_dir) {
                std::filesystem::create_directories(c_dir + "/Games/Wreck/" + files[6].name);
            };
        return host_pictures(plan);
    }

    // Lays the image out as `c` says, runs the install in DOSBox from it, and
    // looks at the screen and at every file.
    void install_on_image(const FatCase& c);
};

TEST_P(FatImageInstall, LeavesASoundFileSystem) {
    with_known_failure(GetParam().known_failure, [this] { install_on_image(GetParam()); });
}

void FatImageInstall::install_on_image(const FatCase& c) {
    FatImage image(tmp / "c.img");
    ASSERT_EQ(image.make(), "");
    for (const char* d : {"GAMES", "GAMES\\WRECK", "GAMES\\WRECK\\DATA",
                          "GAMES\\WRECK\\DATA\\PIXELMAP", "GAMES\\WRECK\\DATA\\RACES",
                          "GAMES\\WRECK\\DATA\\64X48X8", "GAMES\\WRECK\\DATA\\64X48X8\\FONTS"})
        ASSERT_EQ(image.make_dir(d), "");
    std::map<int, std::string> older;
    if (c.older_files)
        for (int i = 0; i < PAYLOAD_FILES; ++i) {
            older[i] = "an older " + std::string(files[i].name) + "\r\n";
            auto a = c.attrs.find(i);
            ASSERT_EQ(image.put(target(i), older[i], a == c.attrs.end() ? "" : a->second), "");
        }
    const long need = clusters_needed();
    if (c.room != Room::PLENTY) {
        const long left = c.room == Room::NONE ? 0 : c.room == Room::ONE_SHORT ? need - 1 : need;
        ASSERT_EQ(image.leave_free(left), "");
        ASSERT_EQ(image.free_clusters(), left);
    }
    ASSERT_EQ(image.check(), "") << "the image is not sound before the run";
    const std::map<std::string, std::string> before = image.listing();

    HostPictures host = reference(c.result);
    ASSERT_FALSE(host.dialog.empty() || host.result.empty());
    dosbox::Options options;
    options.c_image = image.path();
    dosbox::Session& s = session(options);
    ASSERT_NO_FATAL_FAILURE(open_the_dialog(s, host, false));
    ASSERT_TRUE(s.key("Return"));
    // A wrong result screen fails the test; the disk is looked at all the same.
    if (wait_screen(host.result, STAR_TOLERANCE, 30, "result"))
        ASSERT_TRUE(leave_screen(host.result, STAR_TOLERANCE, "space"));
    else
        ADD_FAILURE() << "the result screen does not show result " << c.result;
    for (int k = 0; k < 5 && s.running(); ++k) s.key("space"), s.wait_exit(2);
    ASSERT_TRUE(s.wait_exit(30)) << "the program did not end";
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(mode_after(), "mode 3");
    EXPECT_EQ(dos_state_change(), "");

    const std::string damage = image.check();
    if (!damage.empty()) {
        const std::string kept = failure_path("c") + ".img";
        std::filesystem::copy_file(image.path(), kept,
                                   std::filesystem::copy_options::overwrite_existing);
        ADD_FAILURE() << "fsck.fat finds the file system damaged (the image is kept as " << kept
                      << "):\n"
                      << damage;
    }
    const std::map<std::string, std::string> after = image.listing();
    if (c.result != RESULT_OK) {
        // Nothing written: every name, attribute and byte as before.
        EXPECT_EQ(after, before);
        for (int i = 0; i < PAYLOAD_FILES; ++i) {
            std::string bytes;
            EXPECT_EQ(image.get(target(i), &bytes), c.older_files) << target(i);
            if (c.older_files) {
                EXPECT_EQ(bytes, older[i]) << target(i) << " is not as it was";
            }
        }
        return;
    }
    // Installed: the ten files hold the payload, keep the hidden, system and
    // read-only bits of their older copies, and nothing else is left beside them.
    std::map<std::string, std::string> want = without_archive(before);
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        std::string bytes;
        EXPECT_TRUE(image.get(target(i), &bytes) && bytes == payload(i))
            << target(i) << " is not the payload's copy";
        want.emplace(target(i), "");
    }
    EXPECT_EQ(without_archive(after), want);
}

// The DOS build gives a new file its older copy's hidden and system bits by
// set attributes (4301h), which DOSBox answers with success and ignores.
const char* const ATTRIBUTES_NOT_SET =
    "the new files lose the hidden and system bits: DOSBox's set attributes (4301h) reports "
    "success and changes nothing";

INSTANTIATE_TEST_SUITE_P(
    Installer, FatImageInstall,
    ::testing::Values(FatCase{"IntoAnEmptyGameDirectory", false, {}, Room::PLENTY, RESULT_OK},
                      FatCase{"NoClusterFree", true, {}, Room::NONE, RESULT_UNPACK_ERROR},
                      FatCase{"OneClusterShort", true, {}, Room::ONE_SHORT, RESULT_UNPACK_ERROR},
                      FatCase{"ExactlyEnoughRoom", true, {}, Room::EXACT, RESULT_OK},
                      FatCase{"HiddenAndSystemTargets",
                              true,
                              {{0, "+h"}, {1, "+s"}, {9, "+h +s"}},
                              Room::PLENTY,
                              RESULT_OK,
                              ATTRIBUTES_NOT_SET},
                      FatCase{
                          "AReadOnlyTarget", true, {{7, "+r"}}, Room::PLENTY, RESULT_CREATE_ERROR}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dostest
