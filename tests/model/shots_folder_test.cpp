// Where the window's pictures go without --shots: what the desktop's
// xdg-user-dir answers, a real program on PATH here, unless it answers the
// home folder itself (as it does without user-dirs.dirs) or is not there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "scratch_dir.h"
#include "shots_folder.h"

namespace {

struct PicturesCase {
    const char* script;  // xdg-user-dir's body; "" for no such program
    const char* want;    // below the scratch folder; "@" for the home folder
};

void PrintTo(const PicturesCase& c, std::ostream* os) {
    *os << (*c.script ? c.script : "(no xdg-user-dir)");
}

class ShotsFolder : public ::testing::TestWithParam<PicturesCase> {};

TEST_P(ShotsFolder, FollowsXdgUserDirUnlessItAnswersTheHomeFolder) {
    ScratchDir dir;
    dir.mkdirs("home");
    dir.mkdirs("bin");
    const std::string home = dir / "home";
    if (*GetParam().script) {
        dir.write("bin/xdg-user-dir", std::string("#!/bin/sh\n") + GetParam().script + "\n");
        chmod((dir / "bin/xdg-user-dir").c_str(), 0755);
    }
    const char* path = getenv("PATH");
    const std::string saved_path = path ? path : "",
                      saved_home = getenv("HOME") ? getenv("HOME") : "";
    setenv("PATH", (dir / "bin").c_str(), 1);  // a missing program is missing indeed
    setenv("HOME", home.c_str(), 1);
    std::string got = host::default_shots_folder();
    setenv("PATH", saved_path.c_str(), 1);
    setenv("HOME", saved_home.c_str(), 1);
    std::string want = GetParam().want;
    if (want[0] == '@')
        want = home + want.substr(1);
    else
        want = dir / want;
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Answers, ShotsFolder,
                         ::testing::Values(PicturesCase{"echo \"$HOME\"", "@/Pictures/3dfxwrec"},
                                           PicturesCase{"echo \"$HOME/\"", "@/Pictures/3dfxwrec"},
                                           PicturesCase{"echo \"$HOME/Bilder\"",
                                                        "@/Bilder/3dfxwrec"},
                                           PicturesCase{"echo \"${HOME%/home}/shared pictures/\"",
                                                        "shared pictures/3dfxwrec"},
                                           PicturesCase{"exit 1", "@/Pictures/3dfxwrec"},
                                           PicturesCase{"", "@/Pictures/3dfxwrec"}));

}  // namespace
