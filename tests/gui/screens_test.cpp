// The title and result screens: centred text, the result texts chosen by
// the code, and the closing wait that ends both screens.
#include <gtest/gtest.h>
#include <string.h>

#include "ega.h"
#include "ega_adapter.h"
#include "gui.h"
#include "machine_time.h"
#include "keyboard.h"
#include "mouse.h"
#include "pc.h"
#include "run_fixture.h"
#include "script.h"

using runfix::ScreenTest;

namespace {

const std::vector<uint8_t> STAR_COLOURS = {7, 8, 15};

uint64_t frame_us(uint64_t k) { return host::script_frames_to_us(k); }

class Screens : public ScreenTest {};

TEST_F(Screens, CenterTextPutsTheLineAroundColumn320) {
    setcolour(0);
    clearpage();
    setcolour(1);
    center_text(340, "Press any key to continue");
    scratch(0);
    setcolour(1);
    text(220, 340, "Press any key to continue");
    back();
    EXPECT_TRUE(differences(0, 330, 639, 349).empty());
    EXPECT_EQ(count(0, 340, 219, 347, 1), 0);
    EXPECT_EQ(count(420, 340, 639, 347, 1), 0);
    EXPECT_GT(count(220, 340, 227, 347, 1), 0);  // P
    EXPECT_GT(count(412, 340, 419, 347, 1), 0);  // e
}

// ---------------------------------------------------------------- result texts

struct Outcome {
    int16_t code;
    const char* message;  // the failure line at row 250; nullptr for success
};

class ResultScreen : public Screens, public ::testing::WithParamInterface<Outcome> {};

TEST_P(ResultScreen, ShowsTheTextThatTheCodeSelects) {
    const Outcome& o = GetParam();
    play("wait 5\nkey Enter\n");
    ASSERT_TRUE(run([&] { outro_screen(o.code); }));

    if (o.message) {
        // Light red, the colour that the title's second copy left.
        scratch(0);
        setcolour(12);
        center_text(160, "Installation Aborted");
        center_text(180, "The 3Dfx patch has NOT been applied");
        center_text(250, o.message);
        back();
        EXPECT_TRUE(differences(0, 50, 639, 349, STAR_COLOURS).empty());
    } else {
        scratch(0);
        setcolour(1);
        bigtext(140, 90, "Installation Completed");
        center_text(120, "Run Wrec3Dfx.bat to play the 3Dfx accelerated version");
        center_text(130, "Note: it is a DOS executable, and should be run in full DOS mode");
        center_text(200, "A wreckovania FAQ and a 3Dfx FAQ have been placed in the Wreckovania");
        center_text(210, "directory.");
        center_text(230, "If you have trouble, read the file 3Dfx_faq.txt");
        back();
        EXPECT_TRUE(differences(0, 50, 639, 280, STAR_COLOURS).empty());
        // The two lines about who made the installer, within 80 columns.
        EXPECT_GT(count(0, 290, 639, 307, 1), 0);
        EXPECT_EQ(count(0, 50, 639, 349, 12), 0);
    }
    // The framed title of both screens.
    EXPECT_EQ(px(185, 13), 4);
    EXPECT_EQ(px(444, 40), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ResultScreen,
    ::testing::Values(Outcome{0, nullptr}, Outcome{1, "Unable to locate Installer executable"},
                      Outcome{2, "Error unpacking installation files"},
                      Outcome{3, "Error creating file in wreck directory"},
                      Outcome{4, "The dreaded and mysterious Error 3"},
                      Outcome{5, "User terminated installation"},
                      Outcome{-1, "Error creating file in wreck directory"},
                      Outcome{-32768, "Error creating file in wreck directory"},
                      Outcome{6, "User terminated installation"},
                      Outcome{32767, "User terminated installation"}));

TEST_F(Screens, TitleScreenLinesStayOnTheScreen) {
    play("wait 5\nkey Enter\n");
    ASSERT_TRUE(run([] { intro_screen(); }));
    // Every line is blue text centred within 80 columns, so nothing wraps
    // into the leftmost or rightmost columns.
    EXPECT_EQ(count(0, 50, 7, 349, 1), 0);
    EXPECT_EQ(count(632, 50, 639, 349, 1), 0);
    EXPECT_GT(count(0, 210, 639, 217, 1), 0);
    EXPECT_EQ(host::ega().display_start(), 0);
    EXPECT_EQ(host::mouse_state().visibility, 0);
}

// ---------------------------------------------------------------- closing wait

TEST_F(Screens, KeysTypedBeforeTheWaitDoNotEndIt) {
    play("wait 40\nkey Enter\n");
    host::kb_push('a', 0x1E);
    host::kb_push(0, 0x3B);  // F1
    ASSERT_TRUE(run([] { intro_screen(); }));
    EXPECT_GE(host::now_us(), frame_us(40));
}

TEST_F(Screens, AKeyEndsTheWaitAfterOneMoreFrameAndIsConsumed) {
    play("wait 40\nkey F1\nwait 100\nkey Enter\n");
    ASSERT_TRUE(run([] { intro_screen(); }));
    EXPECT_LT(host::now_us(), frame_us(43));
    EXPECT_EQ(host::kb_count(), 0);
    EXPECT_EQ(kb_hit(), 0);  // the scan code of the extended key too
}

TEST_F(Screens, AClickEndsTheWaitWhenTheButtonIsReleased) {
    play("mouse 100 100\nwait 40\ndown left\nwait 5\nup left\nwait 100\nkey Enter\n");
    ASSERT_TRUE(run([] { outro_screen(0); }));
    EXPECT_GE(host::now_us(), frame_us(45));
    EXPECT_LT(host::now_us(), frame_us(47));
}

TEST_F(Screens, AButtonHeldDownEndsTheWaitAfter200Frames) {
    // Held from the start: the wait goes straight to draining, and each star
    // frame waits for one retrace.
    host::mouse_set_buttons(2);
    play("wait 10000\nup right\n");
    host::ega().clear_counters();
    ASSERT_TRUE(run([] { outro_screen(5); }));
    EXPECT_EQ(host::ega().status_reads_in_retrace(), 200u);
    EXPECT_EQ(host::mouse_state().buttons, 2);
}

TEST_F(Screens, WithoutAMouseDriverOnlyAKeyEndsTheWait) {
    host::mouse_set_installed(false);
    startmouse();
    play("wait 20\ndown left\nwait 5\nup left\nwait 40\nkey Space\n");
    ASSERT_TRUE(run([] { intro_screen(); }));
    EXPECT_GE(host::now_us(), frame_us(65));
}

}  // namespace
