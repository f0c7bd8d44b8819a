// Console keyboard through BIOS interrupt 16h, and standard output through DOS.
#include "../keyboard.h"

#include "machine.h"

// The scan code of an extended key, handed out by the read after its 0.
static uint8_t pending_scan;
static bool scan_pending;

int16_t kb_hit(void) {
    if (scan_pending) return 1;
    REGS r;
    r.x.ax = 0x0100;
    intcall_16(&r);
    return (r.x.flags & FLAG_ZERO) ? 0 : 1;
}

uint8_t kb_read(void) {
    if (scan_pending) {
        scan_pending = false;
        return pending_scan;
    }
    REGS r;
    r.x.ax = 0x0000;
    intcall_16(&r);
    uint8_t ascii = r.h.al, scan = r.h.ah;
    // No character, or E0h with a scan code: a function, cursor or grey key of
    // the enhanced keyboard. E0h with scan code 0 is character 224 typed on the
    // numeric pad with Alt.
    if (ascii == 0 || (ascii == 0xE0 && scan != 0)) {
        pending_scan = scan;
        scan_pending = true;
        return 0;
    }
    return ascii;
}

// Writes one buffer to handle 1 (standard output, which the shell may redirect).
static void write_stdout(const char* data, uint16_t length) {
    REGS r;
    r.x.ax = 0x4000;
    r.x.bx = 1;
    r.x.cx = length;
    r.x.dx = (uint16_t)(uintptr_t)data;
    intcall_21(&r);
}

// Lines end in CR LF on the console.
void con_write(const char* text) {
    char chunk[64];
    uint16_t n = 0;
    for (; *text; ++text) {
        if (*text == '\n') chunk[n++] = '\r';
        chunk[n++] = *text;
        if (n >= sizeof chunk - 1) {
            write_stdout(chunk, n);
            n = 0;
        }
    }
    if (n) write_stdout(chunk, n);
}
