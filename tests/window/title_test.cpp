// The window's title tells the demo payload from the patch.
#include <gtest/gtest.h>

#include "install_fixture.h"
#include "install_layout.h"
#include "window_fixture.h"

using namespace winfix;

// Writes the payload file twice, with and without the demo mark, and each time checks the window
// title and standard error against it. Both passes search the same display, so the first window
// must have exited before the second pass looks.
TEST_F(WindowTest, TheTitleSaysWhenThePayloadIsTheDemo) {
    std::string error;
    std::string display = VirtualDisplay::name(&error);
    ASSERT_FALSE(display.empty()) << error;
    for (bool demo : {true, false}) {
        SCOPED_TRACE(demo ? "marked" : "unmarked");
        std::string bytes = built_installer();
        // Without the mark the field is filled with zero bytes of its own length, so the bytes
        // after it keep their offsets.
        bytes.replace(DEMO_MARK_OFFSET, DEMO_MARK_LENGTH,
                      demo ? std::string(DEMO_MARK) : std::string(DEMO_MARK_LENGTH, '\0'));
        tmp.write("demo/3DfxWrec.exe", bytes);
        WindowRun w;
        start(w, {"--mute"});
        std::string found;
        // The anchors ^ and $ matter: a bare "3DfxWrec" would match the demo title too.
        support::run_program(
            {"xdotool", "search", "--name", "^3DfxWrec: demo payload, not the patch$"},
            {"DISPLAY=" + display}, &found, 10);
        EXPECT_EQ(!found.empty(), demo) << found;
        found.clear();
        support::run_program({"xdotool", "search", "--name", "^3DfxWrec$"}, {"DISPLAY=" + display},
                             &found, 10);
        EXPECT_EQ(!found.empty(), !demo) << found;
        w.close_window();
        EXPECT_EQ(w.wait_exit(10), 5) << w.err();
        EXPECT_EQ(w.err().find("holds the demo payload") != std::string::npos, demo) << w.err();
    }
}
