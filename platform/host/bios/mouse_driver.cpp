// A model of the resident mouse driver's observable behaviour through
// interrupt 33h: reset, show/hide counter, position and buttons, ranges and
// mickey ratios. The pointer geometry is that of mode 10h (640x350), also for
// a reset in another mode; a mode set through interrupt 10h, which the driver
// hooks, hides the pointer and makes the new mode's screen the range.
//
// A change of a button reaches the program at least once: a press is reported
// as held until a status read (function 3) has seen it, and a release likewise.
// A tap that begins and ends between two reads is then one held read followed
// by a released one, instead of nothing.
#include "mouse_driver.h"

#include "device_reset.h"
#include "machine_time.h"
#include "mouse_hook.h"
#include "pc.h"

namespace host {

namespace {

constexpr int SCREEN_W = 640;
constexpr int SCREEN_H = 350;

// Power-on state, also before any machine_reset: as after a driver reset.
bool installed = true;
MouseState m = {SCREEN_W / 2, SCREEN_H / 2, 0, -1, 0, SCREEN_W - 1, 0, SCREEN_H - 1, 8, 16};
int rest_x = 0, rest_y = 0;  // movement below one pixel, in mickeys * 8
// The buttons as function 3 reports them, and those of its bits that changed
// since the last read (they wait for a read before they follow the hardware).
uint16_t reported = 0, unseen = 0;

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void hold_in_range() {
    m.x = clamp(m.x, m.xmin, m.xmax);
    m.y = clamp(m.y, m.ymin, m.ymax);
}

// Function 0: the state after a driver reset. Buttons are the hardware's and stay.
void driver_reset() {
    m.x = SCREEN_W / 2;
    m.y = SCREEN_H / 2;
    m.visibility = -1;
    m.xmin = 0;
    m.xmax = SCREEN_W - 1;
    m.ymin = 0;
    m.ymax = SCREEN_H - 1;
    m.mickeys_x = 8;
    m.mickeys_y = 16;
    rest_x = rest_y = 0;
    reported = m.buttons;
    unseen = 0;
}

// The bits that no read has seen yet keep their state; the others follow the
// hardware's, and those that change wait for a read in their turn.
void follow_buttons() {
    uint16_t now = uint16_t((reported & unseen) | (m.buttons & ~unseen));
    unseen = uint16_t(unseen | (now ^ reported));
    reported = now;
}

// Function 3's buttons: what it reports is seen, and the hardware's state
// takes its place for the next read.
uint16_t read_buttons() {
    uint16_t seen = reported;
    unseen = 0;
    follow_buttons();
    return seen;
}

// Functions 7 and 8: min and max in CX and DX, taken as signed, in either order.
void set_range(uint16_t cx, uint16_t dx, int* lo, int* hi) {
    int a = int16_t(cx), b = int16_t(dx);
    *lo = a < b ? a : b;
    *hi = a < b ? b : a;
    hold_in_range();
}

// Pixels moved for `mickeys` at `ratio` mickeys per 8 pixels; the fraction
// of a pixel is kept in *rest for the next move.
int pixels_for(int mickeys, int ratio, int* rest) {
    *rest += mickeys * 8;
    int px = *rest / ratio;
    *rest -= px * ratio;
    return px;
}

}  // namespace

void mouse_reset() {
    installed = true;
    m.buttons = 0;
    driver_reset();
}

void mouse_after_mode_set(uint8_t mode) {
    if (!installed) return;
    m.visibility = -1;
    m.xmin = 0;
    m.xmax = SCREEN_W - 1;
    m.ymin = 0;
    m.ymax = (mode == 0x0F || mode == 0x10 ? SCREEN_H : 200) - 1;
    hold_in_range();
}

void mouse_set_installed(bool present) { installed = present; }
bool mouse_installed() { return installed; }

void mouse_move_to(int x, int y) {
    m.x = x;
    m.y = y;
    hold_in_range();
}

void mouse_move_by(int mickeys_x, int mickeys_y) {
    m.x += pixels_for(mickeys_x, m.mickeys_x, &rest_x);
    m.y += pixels_for(mickeys_y, m.mickeys_y, &rest_y);
    hold_in_range();
}

void mouse_set_buttons(uint16_t bits) {
    m.buttons = bits & 7;
    follow_buttons();
}

MouseState mouse_state() { return m; }

}  // namespace host

void int33(REGS* r) {
    using namespace host;
    if (!installed) return;
    switch (r->x.ax) {
        case 0:
            note_call(PlatformCall::mouse);
            driver_reset();
            r->x.ax = 0xFFFF;
            r->x.bx = 2;
            break;
        case 1:
            note_call(PlatformCall::mouse);
            if (m.visibility < 0) ++m.visibility;
            break;
        case 2:
            note_call(PlatformCall::mouse);
            --m.visibility;
            break;
        case 3:
            note_call(PlatformCall::mouse_read);
            spend_us(cost::MOUSE_READ_US);
            r->x.bx = read_buttons();
            r->x.cx = uint16_t(m.x);
            r->x.dx = uint16_t(m.y);
            break;
        case 4:
            note_call(PlatformCall::mouse);
            mouse_move_to(int16_t(r->x.cx), int16_t(r->x.dx));
            break;
        case 7:
            note_call(PlatformCall::mouse);
            set_range(r->x.cx, r->x.dx, &m.xmin, &m.xmax);
            break;
        case 8:
            note_call(PlatformCall::mouse);
            set_range(r->x.cx, r->x.dx, &m.ymin, &m.ymax);
            break;
        case 15:
            // A ratio of 0 would divide by zero; the driver keeps the old one.
            note_call(PlatformCall::mouse);
            if (r->x.cx != 0) m.mickeys_x = r->x.cx;
            if (r->x.dx != 0) m.mickeys_y = r->x.dx;
            break;
        default: break;
    }
}
