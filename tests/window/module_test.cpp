// The window module as the launcher finds it: beside an installed launcher
// (cmake --install: bin/ and lib/3dfxwrec/), and missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "shell.h"
#include "window_fixture.h"

using namespace winfix;
namespace fs = std::filesystem;

// Both tests run the launcher from a directory of its own under `tmp`, because what lies beside it
// decides whether it finds its module. The first installs the build into a prefix and holds the
// window against a title picture taken by a headless run. The second copies the executable alone,
// so there is no lib/ beside its bin/, and expects exit status 2 with a message that names
// --headless.
TEST_F(WindowTest, AnInstalledLauncherOpensTheWindowFromItsPrefix) {
    const std::string prefix = tmp / "prefix";
    int status = -1;
    std::string log =
        shell("'" CMAKE_COMMAND_PATH "' --install '" BUILD_DIR "' --prefix '" + prefix + "' 2>&1",
              &status);
    ASSERT_EQ(status, 0) << log;
    ASSERT_TRUE(fs::exists(prefix + "/lib/3dfxwrec/3dfxwrec-window.so")) << log;
    std::map<std::string, Image> want = headless_pictures("wait 30\nsnap title.png\n");
    WindowRun w;
    w.use_launcher(prefix + "/bin/3dfxwrec");
    start(w);
    expect_screen(w, want["title"], true, 15, "the title screen");
    w.close_window();
    EXPECT_EQ(w.wait_exit(10), 5) << w.err();
}

TEST_F(WindowTest, WithoutItsModuleTheLauncherSaysSoAndToRunHeadless) {
    const std::string bin = tmp / "bin";
    fs::create_directories(bin);
    fs::copy_file(LAUNCHER_PATH, bin + "/3dfxwrec");
    std::string error;
    // A display that works is given to the launcher, so that the lack of one cannot be what makes
    // it fail.
    std::string display = VirtualDisplay::name(&error);
    ASSERT_FALSE(display.empty()) << error;
    int status = -1;
    // The order of the redirections matters: standard error first takes the place of the captured
    // output, then standard output alone is dropped. The other way round, both would go to
    // /dev/null.
    std::string err = shell("cd '" + root() + "' && DISPLAY=" + display + " '" + bin +
                                "/3dfxwrec' --drive C=C 2>&1 >/dev/null",
                            &status);
    EXPECT_EQ(status, 2) << err;
    EXPECT_NE(err.find("the window module"), std::string::npos) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    EXPECT_EQ(identical_files(), 0);
}
