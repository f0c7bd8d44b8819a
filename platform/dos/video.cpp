// Video services on the machine: adapter ports, display memory through the
// latches (every byte access is a real bus access), the video BIOS.
#include "../video.h"

#include "machine.h"

uint8_t port_in(uint16_t port) { return inb(port); }

void port_out(uint16_t port, uint8_t value) { outb(port, value); }

uint8_t vmem_read(uint16_t seg, uint16_t off) { return far_read8(seg, off); }

void vmem_write(uint16_t seg, uint16_t off, uint8_t value) { far_write8(seg, off, value); }

// Two byte writes, low byte first, each one through the latches.
void vmem_writew(uint16_t seg, uint16_t off, uint16_t value) {
    far_write8(seg, off, (uint8_t)value);
    far_write8(seg, (uint16_t)(off + 1), (uint8_t)(value >> 8));
}

void int10(REGS* r) { intcall_10(r); }
