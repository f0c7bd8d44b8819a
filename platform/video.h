// Video services: adapter ports, display memory and the video BIOS interrupt.
#pragma once
#include <stdint.h>

#include "regs.h"

// A real-mode address: segment and 16-bit offset.
struct farptr {
    uint16_t seg;
    uint16_t off;
};

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// Display memory access. Offsets are 16-bit and wrap inside their segment;
// a word is stored low byte first (two byte accesses, each through the latches).
uint8_t vmem_read(uint16_t seg, uint16_t off);
void vmem_write(uint16_t seg, uint16_t off, uint8_t value);
void vmem_writew(uint16_t seg, uint16_t off, uint16_t value);

// Interrupt 10h: loads the processor registers from *r, raises the interrupt
// and stores the registers back into *r.
void int10(REGS* r);

// A platform may define some of the accesses above inline, in its own
// video_inline.h on its include path (the program's sources stay the same).
#include "video_inline.h"
