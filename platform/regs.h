// The processor's registers as a software interrupt takes and returns them.
#pragma once
#include <stdint.h>

// Register block for software interrupts: a word view and a byte view of the
// same storage, al being the low byte of ax.
struct WORDREGS {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    WORDREGS x;
    BYTEREGS h;
};
