// Host names that DOS cannot spell: a host folder whose name holds a
// character that DOS refuses in a name, on a DOSBox drive that maps a host
// folder. The DOS build in DOSBox cannot reach it by its path, and the host
// build must agree: the dialog says "not Found" and Install gives result 3.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dosbox_fixture.h"

namespace fs = std::filesystem;

namespace dostest {
namespace {

struct NameCase {
    const char* name;
    const char* folder;  // the host folder below C:, a whole game directory
    const char* key;     // the X key name of its middle character
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class UnspeakableFolder : public DosboxTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(UnspeakableFolder, IsNotFoundAndNothingIsWritten) {
    const NameCase& c = GetParam();
    auto game_in_folder = [&](const std::string& c_dir) {
        for (const char* d : {"Data/PixelMap", "Data/Races", "Data/64x48x8/Fonts"})
            fs::create_directories(c_dir + "/" + c.folder + "/" + d);
    };
    // The path typed in the path editor, then Install.
    const std::vector<std::string> keys = {"p", "a", c.key, "b", "Return"};
    // What "not Found" looks like: the same keys where there is no such folder.
    HostPictures absent = host_pictures({keys, {"Return"}});
    ASSERT_FALSE(absent.keyed.empty() || absent.result.empty());

    // The DOS build in DOSBox, with the folder there.
    game_in_folder(root() + "/C");
    std::vector<std::string> before = c_listing();
    dosbox::Session& s = session();
    ASSERT_NO_FATAL_FAILURE(open_the_dialog(s, absent, false));
    for (const std::string& k : keys) {
        ASSERT_TRUE(s.key(k));
        usleep(150000);
    }
    EXPECT_TRUE(wait_screen(absent.keyed, 16, 10, "not_found"))
        << "the DOS build finds a folder that DOS cannot name";
    ASSERT_TRUE(s.key("Return"));
    EXPECT_TRUE(wait_screen(absent.result, STAR_TOLERANCE, 30, "result"))
        << "Install does not give result 3";
    for (int k = 0; k < 5 && s.running(); ++k) s.key("space"), s.wait_exit(2);
    EXPECT_FALSE(s.running()) << "the program did not end";
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(c_listing(), before);

    // The host build, with the folder there, shows the same two screens.
    HostPictures host = host_pictures({keys, {"Return"}, true, 0, game_in_folder});
    ASSERT_FALSE(host.keyed.empty() || host.result.empty());
    EXPECT_EQ(pages_apart(host.keyed, absent.keyed), 0)
        << "the host build finds the folder " << c.folder << " by the path that DOS cannot reach";
    EXPECT_LE(pages_apart(host.result, absent.result), STAR_TOLERANCE)
        << "the host build's Install does not give result 3";
}

INSTANTIATE_TEST_SUITE_P(Installer, UnspeakableFolder,
                         ::testing::Values(NameCase{"EqualsSign", "a=b", "equal"},
                                           NameCase{"Semicolon", "a;b", "semicolon"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dostest
