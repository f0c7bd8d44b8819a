// What the platform does before the program's main and after it: the tick
// count's origin; the program's own Ctrl+Break and critical-error handlers
// (crt0.asm) in place of DOS's, which would end the program still in graphics
// mode or write over the picture; and DOS's extended Ctrl+Break checking off,
// so that file calls never look for Ctrl+C nor echo "^C" on the screen.
#include "../clock.h"
#include "dos_call.h"

void clock_start(void);

static uint8_t break_checking;

static void set_vector(uint8_t number, void (*handler)(void)) {
    REGS r = dos_regs((uint16_t)(0x2500 | number));  // DS:DX, DS being our segment
    r.x.dx = near_offset((const void*)handler);
    intcall_21(&r);
}

static void set_break_checking(uint8_t on) {
    REGS r = dos_regs(0x3301);
    r.h.dl = on;
    intcall_21(&r);
}

extern "C" void platform_start(void) {
    clock_start();
    set_vector(0x23, break_handler);
    set_vector(0x24, critical_error_handler);
    REGS r = dos_regs(0x3300);
    intcall_21(&r);
    break_checking = r.h.dl;
    set_break_checking(0);
}

// DOS restores the two vectors by itself when the program ends; the Ctrl+Break
// checking is a setting of the whole system, which the program puts back.
extern "C" void platform_end(void) { set_break_checking(break_checking); }

uint8_t platform_break_checking_at_start(void) { return break_checking; }
