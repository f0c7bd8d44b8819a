// The program's mouse services (src/mouse.cpp) over the driver model.
#include <gtest/gtest.h>
#include <string.h>

#include "ega.h"
#include "machine_fixture.h"
#include "main.h"
#include "mouse.h"
#include "pc.h"

namespace {

using MouseServicesTest = MachineTest;

bool regs_equal(const REGS& a, const REGS& b) { return memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST_F(MouseServicesTest, WithoutADriverOnlyResetAndSpeedReachTheInterrupt) {
    host::mouse_set_installed(false);
    memset(&regs, 0x5A, sizeof regs);
    EXPECT_EQ(startmouse(), 0);
    EXPECT_EQ(mouseok, 0);
    EXPECT_EQ(regs.x.ax, 0);  // the driver's absence leaves the 0 that was loaded

    REGS before = regs;
    int16_t x = 77, y = 88;
    EXPECT_EQ(readmouse(&x, &y), 0);
    EXPECT_EQ(x, 77);
    EXPECT_EQ(y, 88);
    putmouse(10, 10);
    mousewindow(1, 2, 3, 4);
    showmouse();
    hidemouse();
    EXPECT_TRUE(regs_equal(regs, before));

    setmickeys(16, 32);  // not tested against mouseok: it loads the registers
    EXPECT_EQ(regs.x.ax, 15);
    EXPECT_EQ(regs.x.cx, 16);
    EXPECT_EQ(regs.x.dx, 32);
}

TEST_F(MouseServicesTest, SpeedIsSetEvenBeforeTheDriverAnswered) {
    // mouseok is still 0: the flagged services do nothing, setmickeys still works.
    showmouse();
    EXPECT_EQ(host::mouse_state().visibility, -1);
    setmickeys(16, 32);
    EXPECT_EQ(host::mouse_state().mickeys_x, 16);
    EXPECT_EQ(host::mouse_state().mickeys_y, 32);
}

TEST_F(MouseServicesTest, ResetAnswersWhenADriverIsThere) {
    EXPECT_NE(startmouse(), 0);
    EXPECT_NE(mouseok, 0);
}

TEST_F(MouseServicesTest, StartUpShowsThePointerAtTheCentreInsideTheWindow) {
    mouse_setup();
    EXPECT_NE(mouseok, 0);
    host::MouseState m = host::mouse_state();
    EXPECT_EQ(m.visibility, 0);
    EXPECT_EQ(m.x, 320);
    EXPECT_EQ(m.y, 175);
    EXPECT_EQ(m.xmin, 1);
    EXPECT_EQ(m.ymin, 1);
    EXPECT_EQ(m.xmax, 636);
    EXPECT_EQ(m.ymax, 346);

    // The left column, top row and the last three columns and rows are out of reach.
    host::mouse_move_to(0, 0);
    EXPECT_EQ(host::mouse_state().x, 1);
    EXPECT_EQ(host::mouse_state().y, 1);
    host::mouse_move_to(639, 349);
    EXPECT_EQ(host::mouse_state().x, 636);
    EXPECT_EQ(host::mouse_state().y, 346);
}

TEST_F(MouseServicesTest, ReadGivesPositionAndButtons) {
    mouse_setup();  // as the program starts its run
    host::mouse_move_to(200, 100);
    host::mouse_set_buttons(1);
    int16_t x = 0, y = 0;
    EXPECT_EQ(readmouse(&x, &y), 1);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 100);
    host::mouse_set_buttons(0);
    EXPECT_EQ(readmouse(&x, &y), 0);
}

TEST_F(MouseServicesTest, WindowTakesBothLowerLimitsFirst) {
    mouse_setup();  // as the program starts its run
    mousewindow(10, 20, 30, 40);
    host::MouseState m = host::mouse_state();
    EXPECT_EQ(m.xmin, 10);
    EXPECT_EQ(m.xmax, 30);
    EXPECT_EQ(m.ymin, 20);
    EXPECT_EQ(m.ymax, 40);
}

TEST_F(MouseServicesTest, WindowOfOnePointPinsThePointer) {
    mouse_setup();  // as the program starts its run
    host::mouse_move_to(250, 150);
    mousewindow(250, 150, 250, 150);
    host::mouse_move_by(300, 300);
    host::mouse_move_to(5, 5);
    int16_t x = 0, y = 0;
    readmouse(&x, &y);
    EXPECT_EQ(x, 250);
    EXPECT_EQ(y, 150);
}

TEST_F(MouseServicesTest, TwoHidesNeedTwoShows) {
    mouse_setup();  // as the program starts its run
    hidemouse();
    hidemouse();
    showmouse();
    EXPECT_LT(host::mouse_state().visibility, 0);
    showmouse();
    EXPECT_EQ(host::mouse_state().visibility, 0);
}
