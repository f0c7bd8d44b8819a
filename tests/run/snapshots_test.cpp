// Whole runs that take the reference snapshots again and compare them with
// tests/snapshots/ pixel for pixel.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_fixture.h"

using support::DemoTest;

namespace {

const std::string SNAPSHOTS = std::string(TEST_SOURCE_DIR) + "/snapshots";

class Snapshots : public DemoTest {
protected:
    // Returns void because the ASSERT macros need it. A fatal failure leaves only this function,
    // so a test should call it last.
    void run_and_compare(const std::string& script, const std::vector<std::string>& pictures) {
        std::string text = read_host_file(SNAPSHOTS + "/" + script);
        // Stops here because an empty text would otherwise be launched as a script.
        ASSERT_FALSE(text.empty()) << "missing " << script;
        LauncherResult r = launch(text);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Not fatal, so one run reports every picture that differs.
        for (const std::string& p : pictures)
            EXPECT_EQ(support::compare_png(root() + "/" + p, SNAPSHOTS + "/" + p), "")
                << p << " (see tests/snapshots/README.md to make the references again)";
    }
};

TEST_F(Snapshots, GameFound) {
    run_and_compare("found.script",
                    {"title.png", "dialog_found.png", "progress.png", "success.png"});
}

TEST_F(Snapshots, GameNotFound) {
    // Must come before the launch, so that the installer finds no game folder.
    std::filesystem::remove_all(game());
    run_and_compare("notfound.script", {"dialog_notfound.png", "failure.png"});
}

}  // namespace
