// The title and result screens: centred text, the result texts chosen by
// the code, and the closing wait that ends both screens.
#include <gtest/gtest.h>
#include <string.h>

#include "ega.h"
#include "ega_adapter.h"
#include "ega_probe.h"
#include "gui.h"
#include "install.h"
#include "machine_time.h"
#include "keyboard.h"
#include "mouse.h"
#include "pc.h"
#include "run_fixture.h"
#include "script.h"

using support::ScreenTest;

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
    int shows;  // the code whose screen it shows: 0 completed, 1 to 5 aborted with that message
};

class ResultScreen : public Screens, public ::testing::WithParamInterface<Outcome> {};

TEST_P(ResultScreen, ShowsTheTextThatTheCodeSelects) {
    const Outcome& o = GetParam();
    play("wait 5\nkey Enter\n");
    ASSERT_TRUE(run([&] { outro_screen(o.code); }));

    // The failure lines are light red, the colour that the title's second copy left.
    support::draw_expected_result_text(o.shows);
    if (o.shows != 0) {
        EXPECT_TRUE(differences(0, 50, 639, 349, STAR_COLOURS).empty());
    } else {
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
    ::testing::Values(Outcome{RESULT_OK, RESULT_OK},
                      Outcome{RESULT_NO_INSTALLER, RESULT_NO_INSTALLER},
                      Outcome{RESULT_UNPACK_ERROR, RESULT_UNPACK_ERROR},
                      Outcome{RESULT_CREATE_ERROR, RESULT_CREATE_ERROR}, Outcome{4, 4},
                      Outcome{RESULT_USER_ABORT, RESULT_USER_ABORT},
                      Outcome{-1, RESULT_CREATE_ERROR}, Outcome{-32768, RESULT_CREATE_ERROR},
                      Outcome{6, RESULT_USER_ABORT}, Outcome{32767, RESULT_USER_ABORT}));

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
    host::ega_probe().clear_counters();
    ASSERT_TRUE(run([] { outro_screen(5); }));
    EXPECT_EQ(host::ega_probe().status_reads_in_retrace(), 200u);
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
