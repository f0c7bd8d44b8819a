// The remembered settings reach the window, under the command line's options.
#include <gtest/gtest.h>

#include "window_fixture.h"

using namespace winfix;

TEST_F(WindowTest, TheConfigurationsScaleSizesTheWindowUnderTheCommandLine) {
    tmp.write("config/3dfxwrec/3dfxwrec.conf", "scale = 1\ndrive C = " + root() + "/C\n");
    // As WindowTest::start sets them, with the configuration that the test wrote.
    const std::map<std::string, std::string> env = {
        {"HOME", tmp / "home"},
        {"XDG_CONFIG_HOME", tmp / "config"},
        {"SDL_AUDIODRIVER", "disk"},
        {"SDL_DISKAUDIOFILE", sound_file()},
        {"LSAN_OPTIONS", "suppressions=" TEST_SOURCE_DIR "/window/lsan.supp"}};
    // The window's height tells the scale apart (its width may be held to the screen's).
    const struct {
        std::vector<std::string> args;
        int h;
    } cases[] = {
        {{"--mute"}, 350},                                   // the file's scale, its drive C:
        {{"--mute", "--scale", "2"}, 700},                   // the command line's
        {{"--mute", "--no-config", "--drive", "C=C"}, 480},  // neither: 640x480 at 4:3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        WindowRun w;
        std::string error;
        ASSERT_TRUE(w.start(c.args, root(), env, &error)) << error;
        Image shot;
        bool sized = false;
        for (int i = 0; i < 50 && !sized; ++i) sized = w.shot(&shot, &error) && shot.h == c.h;
        EXPECT_TRUE(sized) << shot.w << "x" << shot.h << " " << error;
        w.close_window();
        EXPECT_EQ(w.wait_exit(10), 5) << w.err();
    }
}
