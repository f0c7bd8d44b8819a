// Mouse services: one call of the resident driver (interrupt 33h) each, all
// through the shared register block. Without a driver, everything but the
// reset and the speed setting does nothing.
#include "mouse.h"

#include "mouse_driver.h"
#include "regblock.h"

int16_t mouseok = 0;

int16_t startmouse(void) {
    regs.x.ax = 0;
    int33(&regs);
    mouseok = (int16_t)regs.x.ax;
    return mouseok;
}

void showmouse(void) {
    if (!mouseok) return;
    regs.x.ax = 1;
    int33(&regs);
}

void hidemouse(void) {
    if (!mouseok) return;
    regs.x.ax = 2;
    int33(&regs);
}

int16_t readmouse(int16_t* x, int16_t* y) {
    if (!mouseok) return 0;
    regs.x.ax = 3;
    int33(&regs);
    *x = (int16_t)regs.x.cx;
    *y = (int16_t)regs.x.dx;
    return (int16_t)regs.x.bx;
}

void putmouse(int16_t x, int16_t y) {
    if (!mouseok) return;
    regs.x.ax = 4;
    regs.x.cx = (uint16_t)x;
    regs.x.dx = (uint16_t)y;
    int33(&regs);
}

// Both lower limits come first, but the driver takes one axis per call.
void mousewindow(int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax) {
    if (!mouseok) return;
    regs.x.ax = 7;
    regs.x.cx = (uint16_t)xmin;
    regs.x.dx = (uint16_t)xmax;
    int33(&regs);
    regs.x.ax = 8;
    regs.x.cx = (uint16_t)ymin;
    regs.x.dx = (uint16_t)ymax;
    int33(&regs);
}

// Mickeys per 8 pixels; called whether or not a driver answered.
void setmickeys(int16_t horiz, int16_t vert) {
    regs.x.ax = 15;
    regs.x.cx = (uint16_t)horiz;
    regs.x.dx = (uint16_t)vert;
    int33(&regs);
}
