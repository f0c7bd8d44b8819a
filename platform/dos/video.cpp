// Video services on the machine: adapter ports, display memory through the
// latches (every byte access is a real bus access), the video BIOS.
//
// The EGA's graphics controller registers cannot be read back, so a mouse
// driver that draws its pointer on an EGA leaves them as its own drawing needs
// them (DOSBox's, for one, leaves Enable Set/Reset at 0 and the bit mask at
// FFh), and the program's drawing state would be gone. The values that the
// program writes are kept here, and gc_restore puts them back after each mouse
// driver call, and each time a read of the status register finds the vertical
// retrace: the driver also redraws the pointer by itself when the mouse moves,
// and every screen waits for the retrace before it draws a frame.
#include "../video.h"

#include "machine.h"
#include "video_state.h"

static const uint16_t GC_INDEX = 0x3CE;
static const uint16_t GC_DATA = 0x3CF;
static const uint8_t GC_REGISTERS = 9;

static uint8_t gc_index;
static uint8_t gc_value[GC_REGISTERS];
static uint16_t gc_known;  // bit i: register i was written since the last mode set

static const uint16_t STATUS_PORT = 0x3DA;
static const uint8_t STATUS_RETRACE = 0x08;

uint8_t port_in(uint16_t port) {
    uint8_t v = inb(port);
    if (port == STATUS_PORT && (v & STATUS_RETRACE)) gc_restore();
    return v;
}

void port_out(uint16_t port, uint8_t value) {
    if (port == GC_INDEX) {
        gc_index = value;
    } else if (port == GC_DATA && gc_index < GC_REGISTERS) {
        gc_value[gc_index] = value;
        gc_known = (uint16_t)(gc_known | (1u << gc_index));
    }
    outb(port, value);
}

void gc_restore(void) {
    if (!gc_known) return;
    for (uint8_t i = 0; i < GC_REGISTERS; ++i) {
        if (!(gc_known & (1u << i))) continue;
        outb(GC_INDEX, i);
        outb(GC_DATA, gc_value[i]);
    }
    outb(GC_INDEX, gc_index);
}

uint8_t vmem_read(uint16_t seg, uint16_t off) { return far_read8(seg, off); }

void vmem_write(uint16_t seg, uint16_t off, uint8_t value) { far_write8(seg, off, value); }

// Two byte writes, low byte first, each one through the latches.
void vmem_writew(uint16_t seg, uint16_t off, uint16_t value) {
    far_write8(seg, off, (uint8_t)value);
    far_write8(seg, (uint16_t)(off + 1), (uint8_t)(value >> 8));
}

// A mode set programs the controller afresh: what was kept no longer applies.
void int10(REGS* r) {
    if (r->h.ah == 0x00) gc_known = 0;
    intcall_10(r);
}
