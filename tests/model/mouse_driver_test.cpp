// The mouse driver model behind interrupt 33h.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "machine_time.h"
#include "machine_fixture.h"
#include "mouse_driver.h"
#include "pc.h"
#include "video.h"

namespace {

// The mouse model is driven from two sides: host functions move the pointer and press buttons as
// the hardware would, while int33 is called as the program calls it, with the function number in
// AX. This helper clears the registers, loads AX, CX and DX, and returns what the interrupt left
// in them. mouse_state then shows the position, range, ratios and hide count that both sides
// share. Because that state carries over from call to call, the order of calls within a test
// matters. Video mode sets go through int10, since they change the same state.
REGS call(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    REGS r;
    memset(&r, 0, sizeof r);
    r.x.ax = ax;
    r.x.cx = cx;
    r.x.dx = dx;
    int33(&r);
    return r;
}

// Compares field by field, so padding bytes do not count. A field added to MouseState has to be
// added here too, or the tests that expect no change will not notice it.
bool same(const host::MouseState& a, const host::MouseState& b) {
    return a.x == b.x && a.y == b.y && a.buttons == b.buttons && a.visibility == b.visibility &&
           a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax &&
           a.mickeys_x == b.mickeys_x && a.mickeys_y == b.mickeys_y;
}

class MouseDriverTest : public MachineTest {};

}  // namespace

TEST_F(MouseDriverTest, ResetReportsTwoButtonsAndRestoresTheDefaults) {
    // Change everything the reset restores.
    call(1);
    call(4, 10, 10);
    call(7, 5, 100);
    call(8, 5, 100);
    call(15, 3, 3);
    REGS r;
    memset(&r, 0, sizeof r);
    // call() cannot load SI, so the registers are filled by hand. Nonzero values show that the
    // reset writes AX and BX and leaves these as they were.
    r.x.cx = 0x1234;
    r.x.dx = 0x5678;
    r.x.si = 0x9ABC;
    int33(&r);  // AX 0: reset
    EXPECT_EQ(r.x.ax, 0xFFFF);
    EXPECT_EQ(r.x.bx, 2);
    EXPECT_EQ(r.x.cx, 0x1234);  // the rest as loaded
    EXPECT_EQ(r.x.dx, 0x5678);
    EXPECT_EQ(r.x.si, 0x9ABC);
    host::MouseState m = host::mouse_state();
    // The centre of a 640 by 350 screen: 640 / 2 and 350 / 2.
    EXPECT_EQ(m.x, 320);
    EXPECT_EQ(m.y, 175);
    // 0 means shown; each hide that is not yet undone takes one off, so -1 is hidden once.
    EXPECT_EQ(m.visibility, -1);
    EXPECT_EQ(m.xmin, 0);
    EXPECT_EQ(m.xmax, 639);
    EXPECT_EQ(m.ymin, 0);
    EXPECT_EQ(m.ymax, 349);
    EXPECT_EQ(m.mickeys_x, 8);
    EXPECT_EQ(m.mickeys_y, 16);
}

TEST_F(MouseDriverTest, VisibilityCountsHidesAndNeverRisesAboveShown) {
    const struct {
        uint16_t fn;
        int visibility;
    } steps[] = {{1, 0}, {1, 0}, {2, -1}, {2, -2}, {1, -1}, {1, 0}, {1, 0}};
    // Each step goes on from the count the last one left. The second show at 0 is not saved up, so
    // the next hide gives -1 at once, and after two hides it takes two shows to reach 0.
    for (auto s : steps) {
        call(s.fn);
        EXPECT_EQ(host::mouse_state().visibility, s.visibility) << "after function " << s.fn;
    }
}

TEST_F(MouseDriverTest, ReadReportsButtonsAndPositionAndCostsFiftyMicroseconds) {
    host::mouse_move_to(100, 200);
    // 5 sets bits 0 and 2, and BX must return the mask whole, although the reset reports two
    // buttons.
    host::mouse_set_buttons(5);
    uint64_t t0 = host::now_us();
    REGS r = call(3);
    // The clock is virtual, so the cost can be compared exactly.
    EXPECT_EQ(host::now_us() - t0, host::cost::MOUSE_READ_US);
    EXPECT_EQ(r.x.ax, 3);
    EXPECT_EQ(r.x.bx, 5);
    EXPECT_EQ(r.x.cx, 100);
    EXPECT_EQ(r.x.dx, 200);
}

TEST_F(MouseDriverTest, SetPositionIsHeldInsideTheRange) {
    call(7, 10, 600);
    call(8, 20, 300);
    const struct {
        int x, y, want_x, want_y;
    } cases[] = {{50, 60, 50, 60}, {0, 0, 10, 20}, {639, 349, 600, 300}, {-5, 310, 10, 300}};
    for (auto c : cases) {
        // The cast turns -5 into 0xFFFB. The driver has to read it as signed to hold it at the
        // lower limit 10; read as 65531 it would end at 600.
        call(4, uint16_t(c.x), uint16_t(c.y));
        EXPECT_EQ(host::mouse_state().x, c.want_x) << c.x;
        EXPECT_EQ(host::mouse_state().y, c.want_y) << c.y;
    }
}

TEST_F(MouseDriverTest, RangesTakeEitherOrderAndPullThePointerIn) {
    call(4, 320, 175);
    call(7, 400, 350);  // max before min
    EXPECT_EQ(host::mouse_state().xmin, 350);
    EXPECT_EQ(host::mouse_state().xmax, 400);
    // Setting the range moves the pointer at once, without any mouse motion: 320 lies under the
    // new minimum 350.
    EXPECT_EQ(host::mouse_state().x, 350);
    call(8, 100, 50);
    EXPECT_EQ(host::mouse_state().ymin, 50);
    EXPECT_EQ(host::mouse_state().ymax, 100);
    EXPECT_EQ(host::mouse_state().y, 100);
}

TEST_F(MouseDriverTest, EqualLimitsHoldThePointerStill) {
    call(7, 123, 123);
    call(8, 45, 45);
    // A relative move, an absolute move and function 4 are each tried, as all of them have to
    // respect the range.
    host::mouse_move_by(500, -500);
    host::mouse_move_to(0, 349);
    call(4, 600, 10);
    EXPECT_EQ(host::mouse_state().x, 123);
    EXPECT_EQ(host::mouse_state().y, 45);
}

TEST_F(MouseDriverTest, MickeysBecomePixelsThroughTheRatiosKeepingTheRest) {
    call(4, 320, 175);
    host::mouse_move_by(8, 16);  // default 8 and 16 mickeys per 8 pixels
    EXPECT_EQ(host::mouse_state().x, 328);
    EXPECT_EQ(host::mouse_state().y, 183);

    call(15, 16, 32);  // half speed
    // 16 * 8 / 16 and 32 * 8 / 32 are 8 pixels each, from (328, 183) to (336, 191).
    host::mouse_move_by(16, 32);
    EXPECT_EQ(host::mouse_state().x, 336);
    EXPECT_EQ(host::mouse_state().y, 191);
    host::mouse_move_by(1, 3);  // half a pixel and 3/4 of one: nothing yet
    EXPECT_EQ(host::mouse_state().x, 336);
    EXPECT_EQ(host::mouse_state().y, 191);
    // Across, 1/2 + 1/2 makes one pixel; down, 3/4 + 1/4 makes one. Without the kept remainders
    // slow motion would be lost.
    host::mouse_move_by(1, 1);  // the rest adds up
    EXPECT_EQ(host::mouse_state().x, 337);
    EXPECT_EQ(host::mouse_state().y, 192);
    // Both remainders are 0 again, so this is exactly two pixels back on each axis.
    host::mouse_move_by(-4, -8);
    EXPECT_EQ(host::mouse_state().x, 335);
    EXPECT_EQ(host::mouse_state().y, 190);
}

TEST_F(MouseDriverTest, ARatioOfZeroIsIgnored) {
    // Each axis is judged on its own: the 0 in CX keeps the default 8, while the 24 in DX is
    // taken.
    call(15, 0, 24);
    EXPECT_EQ(host::mouse_state().mickeys_x, 8);
    EXPECT_EQ(host::mouse_state().mickeys_y, 24);
    host::mouse_move_by(8, 0);  // still moves, no division by zero
    EXPECT_EQ(host::mouse_state().x, 328);
}

TEST_F(MouseDriverTest, OtherFunctionsChangeNothing) {
    host::MouseState before = host::mouse_state();
    for (uint16_t fn : {5, 6, 9, 0x0B, 0x21, 0xFFFF}) {
        REGS r = call(fn, 11, 22);
        EXPECT_EQ(r.x.ax, fn);
        EXPECT_EQ(r.x.bx, 0);
        EXPECT_EQ(r.x.cx, 11);
        EXPECT_EQ(r.x.dx, 22);
    }
    EXPECT_TRUE(same(before, host::mouse_state()));
}

TEST_F(MouseDriverTest, WithoutADriverTheInterruptChangesNothing) {
    host::mouse_set_installed(false);
    host::MouseState before = host::mouse_state();
    uint64_t t0 = host::now_us();
    for (uint16_t fn : {0, 1, 2, 3, 4, 7, 8, 15}) {
        REGS r;
        // A nonzero fill in the whole structure makes a write to any register show in the memcmp,
        // even a write of 0.
        memset(&r, 0xA5, sizeof r);
        r.x.ax = fn;
        REGS loaded = r;
        int33(&r);
        EXPECT_EQ(memcmp(&r, &loaded, sizeof r), 0) << "function " << fn;
    }
    EXPECT_TRUE(same(before, host::mouse_state()));
    // Without a driver even the status read, function 3, takes no virtual time.
    EXPECT_EQ(host::now_us(), t0);
}

// Each change of a button reaches a status read at least once. Steps: a digit
// sets the hardware's buttons to it; "r" + digit is a function 3 read that must
// report those buttons.
TEST_F(MouseDriverTest, EveryChangeOfAButtonReachesAStatusRead) {
    const struct {
        const char* what;
        std::vector<std::string> steps;
    } cases[] = {
        {"a tap between two reads: one held read, then released", {"1", "0", "r1", "r0", "r0"}},
        {"a press held across reads", {"1", "r1", "r1", "0", "r0"}},
        {"a release and a new press between two reads: released once, then held",
         {"1", "r1", "0", "1", "r0", "r1", "r1"}},
        {"two taps between two reads count as one", {"1", "0", "1", "0", "r1", "r0"}},
        {"a left tap while the right button goes down: each button on its own",
         {"1", "0", "2", "r3", "r2", "0", "r0"}},
        {"a right tap while the left is held", {"1", "r1", "3", "1", "r3", "r1"}},
    };
    for (const auto& c : cases) {
        // Starts each case afresh, so that a tap left pending by one cannot show up in the next.
        host::machine_reset();
        call(0);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const std::string& s = c.steps[i];
            // A read uses up the change it reports, so adding or removing one shifts the later
            // results. In "1", "0", "2", "r3", "r2" the first read joins the finished left tap (1)
            // to the held right button (2), and the second finds only the 2.
            if (s[0] == 'r')
                EXPECT_EQ(call(3).x.bx, s[1] - '0') << c.what << ", step " << i + 1;
            else
                host::mouse_set_buttons(uint16_t(s[0] - '0'));
        }
    }
}

TEST_F(MouseDriverTest, AResetShowsTheHardwareButtonsWithNoTapPending) {
    host::mouse_set_buttons(1);
    host::mouse_set_buttons(0);  // a tap that no read has seen
    call(0);
    EXPECT_EQ(call(3).x.bx, 0);
    host::mouse_set_buttons(2);
    call(0);  // the buttons are the hardware's and stay across a reset
    // The reset drops pending changes but not the level: button 2 is still down, so the read
    // reports it.
    EXPECT_EQ(call(3).x.bx, 2);
    EXPECT_EQ(host::mouse_state().buttons, 2);
}

// The driver hooks interrupt 10h: a mode set hides the pointer and makes the
// new mode's screen its range, whatever the program had set.
namespace {

// AH holds the video function and AL its argument, so 0x0003 is function 0, set mode, with mode 3.
void int10_ax(uint16_t ax) {
    REGS r;
    memset(&r, 0, sizeof r);
    r.x.ax = ax;
    int10(&r);
}

// The pointer shown, twice over-hidden and shown back, in a narrow window, at (600, 300).
void shown_in_a_window() {
    call(0);
    // Two hides take the count from -1 to -3, and the three shows bring it back to 0.
    call(2);
    call(2);
    call(1);
    call(1);
    call(1);
    call(7, 500, 620);
    call(8, 250, 320);
    // Comes after the ranges and lies inside them, so the position is taken as given.
    call(4, 600, 300);
    call(15, 16, 32);
}

}  // namespace

TEST_F(MouseDriverTest, AModeSetHidesThePointerAndTakesTheNewModesScreen) {
    // 0x0090 is mode 0x10 with bit 7 set, which asks to keep video memory and must not change the
    // range. In the 200-line modes the pointer's 300 is cut to 199. The range across stays 0 to
    // 639 even for 0x000D, which is 320 pixels wide.
    const struct {
        uint16_t ax;
        int ymax, y;  // the range's bottom, and where the pointer is held
    } cases[] = {
        {0x0010, 349, 300}, {0x000F, 349, 300}, {0x0090, 349, 300},
        {0x0003, 199, 199}, {0x000D, 199, 199}, {0x000E, 199, 199},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "AX " << std::hex << c.ax);
        // Needed for each case, since the mode set before it has replaced the window and hidden
        // the pointer.
        shown_in_a_window();
        ASSERT_EQ(host::mouse_state().visibility, 0);
        int10_ax(c.ax);
        host::MouseState m = host::mouse_state();
        EXPECT_EQ(m.visibility, -1);
        EXPECT_EQ(m.xmin, 0);
        EXPECT_EQ(m.xmax, 639);
        EXPECT_EQ(m.ymin, 0);
        EXPECT_EQ(m.ymax, c.ymax);
        EXPECT_EQ(m.x, 600);
        EXPECT_EQ(m.y, c.y);
        EXPECT_EQ(m.mickeys_x, 16) << "the speed is not the mode's";
        EXPECT_EQ(m.mickeys_y, 32);
        // One show brings it back: the hides before the mode set no longer count.
        call(1);
        EXPECT_EQ(host::mouse_state().visibility, 0);
        // The whole screen is in reach.
        host::mouse_move_to(639, c.ymax);
        EXPECT_EQ(host::mouse_state().x, 639);
        EXPECT_EQ(host::mouse_state().y, c.ymax);
    }
}

TEST_F(MouseDriverTest, OtherVideoFunctionsLeaveTheDriverAlone) {
    shown_in_a_window();
    host::MouseState before = host::mouse_state();
    // AH is not 0 in any of these, so none is a mode set: 0x0F asks for the mode, 0x05 selects a
    // page and 0x11 deals with fonts.
    for (uint16_t ax : {0x0F00, 0x0501, 0x0500, 0x1130}) int10_ax(ax);
    EXPECT_TRUE(same(host::mouse_state(), before));
}

TEST_F(MouseDriverTest, WithoutADriverAModeSetChangesNothingOfIt) {
    shown_in_a_window();
    host::MouseState before = host::mouse_state();
    host::mouse_set_installed(false);
    // With a driver this mode would hide the pointer and pull its y from 300 to 199, so a hook
    // that still ran would be noticed.
    int10_ax(0x0003);
    EXPECT_TRUE(same(host::mouse_state(), before));
}
