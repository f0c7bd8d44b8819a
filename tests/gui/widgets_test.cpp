// Buttons, the hit test, the press animation, information boxes and the
// blinking cursor.
#include <gtest/gtest.h>

#include "clock.h"
#include "ega.h"
#include "gui.h"
#include "machine_time.h"
#include "pc.h"
#include "run_fixture.h"

using support::ScreenTest;

namespace {

class Widgets : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        setcolour(9);
        clearpage();
    }

    // What a button with its caption at (tx, ty) looks like, drawn on page 1
    // over the page-0 background: face, edges, underscore, two caption copies.
    void expected_button(const but& b, int16_t tx, int16_t ty, bool raised) {
        scratch(9);
        setcolour(7);
        squarefill(b.x, b.y, b.x1, b.y1);
        uint8_t light = raised ? 15 : 8, dark = raised ? 8 : 15;
        for (int y = b.y; y <= b.y1; ++y) plot(b.x1, y, dark);
        for (int x = b.x; x <= b.x1; ++x) plot(x, b.y1, dark);
        for (int y = b.y; y <= b.y1; ++y) plot(b.x, y, light);
        for (int x = b.x; x <= b.x1; ++x) plot(x, b.y, light);
        if (b.text[0]) {
            for (int x = tx; x < tx + 8; ++x) plot(x, ty + 9, 8);
            setcolour(light);
            text(tx, ty, b.text);
            setcolour(dark);
            text((int16_t)(tx + 1), (int16_t)(ty + 1), b.text);
        }
        back();
    }
    void plot(int x, int y, uint8_t c) {
        setcolour(c);
        plotpixel((int16_t)x, (int16_t)y);
    }
};

struct CaptionCase {
    int index;
    int16_t tx, ty;
};

class ButtonCaptions : public Widgets, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(ButtonCaptions, RaisedAndPressedButtonsPutTheirCaptionAndUnderscoreAtTheCentredCorner) {
    const CaptionCase& c = GetParam();
    const but& b = buttons[c.index];
    for (int16_t inout : {1, 0}) {
        draw_button(&b, inout);
        expected_button(b, c.tx, c.ty, inout != 0);
        EXPECT_TRUE(differences(b.x - 2, b.y - 2, b.x1 + 2, b.y1 + 2).empty())
            << b.text << (inout ? " raised" : " pressed");
        // The underscore: a dark grey row under the first letter, one row
        // below the second copy of the caption.
        for (int x = c.tx; x < c.tx + 8; ++x) EXPECT_EQ(px(x, c.ty + 9), 8) << x;
        EXPECT_EQ(px(c.tx - 1, c.ty + 9), 7);
        EXPECT_EQ(px(c.tx + 8, c.ty + 9), 7);
    }
}

INSTANTIATE_TEST_SUITE_P(TheDialogsButtons, ButtonCaptions,
                         ::testing::Values(CaptionCase{0, 62, 296}, CaptionCase{1, 534, 296},
                                           CaptionCase{2, 100, 106}, CaptionCase{3, 104, 156}));

TEST_F(Widgets, RaisedButtonIsLightOnTopAndLeftAndPressedTheReverse) {
    const but& b = buttons[2];
    draw_button(&b, 1);
    EXPECT_EQ(px(b.x, b.y1), 15);  // left edge drawn over the bottom edge
    EXPECT_EQ(px(b.x1, b.y), 15);  // top edge drawn over the right edge
    EXPECT_EQ(px(b.x1, b.y1), 8);
    EXPECT_EQ(px(b.x1, b.y + 5), 8);
    EXPECT_EQ(px(b.x + 5, b.y), 15);
    draw_button(&b, 0);
    EXPECT_EQ(px(b.x, b.y1), 8);
    EXPECT_EQ(px(b.x1, b.y1), 15);
    EXPECT_EQ(px(b.x + 5, b.y), 8);
}

TEST_F(Widgets, EmptyCaptionShowsOnlyFaceAndEdges) {
    const but b = {100, 50, 180, 90, ""};
    draw_button(&b, 1);
    EXPECT_EQ(count(b.x + 1, b.y + 1, b.x1 - 1, b.y1 - 1, 7), (b.x1 - b.x - 1) * (b.y1 - b.y - 1));
    expected_button(b, 0, 0, true);
    EXPECT_TRUE(differences(0, 0, 639, 349).empty());
}

TEST_F(Widgets, InfoBoxIsSunkenWithItsTextCentredOnce) {
    infobox(260, 100, 600, 120, "Drive: C");
    scratch(9);
    setcolour(0);
    squarefill(260, 100, 600, 120);
    setcolour(11);
    text(398, 106, "Drive: C");  // 260 + (170 - 32), 100 + 10 - 4
    back();
    EXPECT_TRUE(differences(261, 101, 599, 119).empty());
    EXPECT_EQ(px(260, 100), 1);
    EXPECT_EQ(px(600, 100), 1);  // the top edge is drawn after the right one
    EXPECT_EQ(px(260, 120), 1);  // the left edge after the bottom one
    EXPECT_EQ(px(600, 120), 11);
    EXPECT_EQ(px(600, 110), 11);
    EXPECT_EQ(px(260, 110), 1);
}

TEST_F(Widgets, InfoBoxWithEmptyTextIsBlackInside) {
    infobox(40, 220, 600, 240, "");
    EXPECT_EQ(count(41, 221, 599, 239, 0), 559 * 19);
}

TEST_F(Widgets, TextWiderThanItsBoxIsStillCentredOnTheBoxsMiddle) {
    infobox(300, 100, 340, 120, "ABCDEFGHIJ");
    scratch(9);
    setcolour(0);
    squarefill(300, 100, 340, 120);
    setcolour(11);
    drawline(340, 100, 340, 120);
    drawline(300, 120, 340, 120);
    setcolour(1);
    drawline(300, 100, 300, 120);
    drawline(300, 100, 340, 100);
    setcolour(11);
    text(280, 106, "ABCDEFGHIJ");  // 300 + (20 - 40), over the side edges
    back();
    EXPECT_TRUE(differences(270, 95, 370, 125).empty());
}

struct HitCase {
    int16_t mb, mx, my;
    int16_t expected;
};

class DetectButton : public ::testing::TestWithParam<HitCase> {};

TEST_P(DetectButton, CountsOnlyTheLeftButtonStrictlyInside) {
    const HitCase& c = GetParam();
    EXPECT_EQ(detect_button(&buttons[2], c.mb, c.mx, c.my), c.expected)
        << "mb " << c.mb << " at " << c.mx << "," << c.my;
}

// The Drive button spans (40, 100) to (200, 120).
INSTANTIATE_TEST_SUITE_P(Edges, DetectButton,
                         ::testing::Values(HitCase{1, 41, 101, 1}, HitCase{1, 199, 119, 1},
                                           HitCase{1, 40, 110, 0}, HitCase{1, 200, 110, 0},
                                           HitCase{1, 100, 100, 0}, HitCase{1, 100, 120, 0},
                                           HitCase{2, 100, 110, 0}, HitCase{3, 100, 110, 1},
                                           HitCase{0, 100, 110, 0}, HitCase{1, 300, 110, 0},
                                           HitCase{5, 100, 110, 1}, HitCase{4, 100, 110, 0},
                                           HitCase{1, -100, 110, 0}));

TEST_F(Widgets, PressButtonClicksAndLeavesTheButtonRaised) {
    const but& b = buttons[0];
    draw_button(&b, 0);
    size_t before = host::speaker_log().size();
    press_button(&b);
    expected_button(b, 62, 296, true);
    EXPECT_TRUE(differences(b.x, b.y, b.x1, b.y1).empty());

    // The click: 3000 Hz for 3 ms, 500 Hz for 5 ms, 1000 Hz for 2 ms, silence.
    const auto& log = host::speaker_log();
    ASSERT_EQ(log.size() - before, 4u);
    const host::SpeakerEvent* e = &log[before];
    EXPECT_EQ(e[0].hz, 3000);
    EXPECT_EQ(e[1].hz, 500);
    EXPECT_EQ(e[2].hz, 1000);
    EXPECT_EQ(e[3].hz, 0);
    EXPECT_EQ(e[1].t_us - e[0].t_us, 3000u);
    EXPECT_EQ(e[2].t_us - e[1].t_us, 5000u);
    EXPECT_EQ(e[3].t_us - e[2].t_us, 2000u);
}

TEST_F(Widgets, PressButtonPutsThePointerBackAsItWas) {
    int before = host::mouse_state().visibility;
    press_button(&buttons[1]);
    EXPECT_EQ(host::mouse_state().visibility, before);
}

// ---------------------------------------------------------------- cursor

class Cursor : public Widgets {
protected:
    static constexpr int16_t X = 300, Y = 200;
    // The colour of the cursor's line after one call.
    uint8_t step() {
        draw_cursor(X, Y);
        return px(X + 3, Y + 7);
    }
    // Moves time on to just after the next clock tick.
    void next_tick() {
        uint32_t t = clock_ticks();
        while (clock_ticks() == t) host::spend_us(1000);
    }
};

TEST_F(Cursor, DrawsAnUnderscoreAtTheBottomOfItsCell) {
    draw_cursor(X, Y);
    uint8_t c = px(X, Y + 7);
    for (int x = X; x < X + 8; ++x) EXPECT_EQ(px(x, Y + 7), c);
    EXPECT_EQ(px(X - 1, Y + 7), 9);
    EXPECT_EQ(px(X + 8, Y + 7), 9);
    EXPECT_EQ(count(X, Y, X + 7, Y + 6, 9), 56);
}

TEST_F(Cursor, AdvancesOnePhasePerNewTickThroughTheEightColours) {
    // The phase persists from earlier calls: step tick by tick to phase 0,
    // the only white one.
    int guard = 0;
    do {
        next_tick();
        ASSERT_LT(++guard, 20);
    } while (step() != 15);

    const uint8_t cycle[8] = {11, 9, 1, 0, 1, 9, 11, 15};
    for (int i = 0; i < 8; ++i) {
        host::spend_us(1000000);  // many ticks pass: still one step only
        EXPECT_EQ(step(), cycle[i]) << "step " << i;
    }
}

TEST_F(Cursor, CallsWithinOneTickPaintTheSameColour) {
    // Right after a tick, three calls (one retrace wait of 1/70 s each) fit
    // into the tick, which lasts about 1/18 s.
    next_tick();
    uint32_t tick = clock_ticks();
    uint8_t first = step();
    EXPECT_EQ(step(), first);
    EXPECT_EQ(step(), first);
    ASSERT_EQ(clock_ticks(), tick);
}

}  // namespace
