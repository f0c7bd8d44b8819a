// PC speaker through PIT channel 2, and millisecond waits.
#include "../speaker.h"

#include "machine.h"

static const uint32_t PIT_HZ = 1193182UL;

void spk_sound(uint16_t hz) {
    if (hz < 19) hz = 19;  // the divisor must fit in 16 bits
    uint16_t divisor = (uint16_t)(PIT_HZ / hz);
    outb(0x43, 0xB6);  // channel 2, low byte then high byte, mode 3 (square wave)
    outb(0x42, (uint8_t)divisor);
    outb(0x42, (uint8_t)(divisor >> 8));
    outb(0x61, (uint8_t)(inb(0x61) | 0x03));  // gate on, speaker on
}

void spk_nosound(void) { outb(0x61, (uint8_t)(inb(0x61) & 0xFC)); }

// Channel 0 as the BIOS sets it up: mode 3, counting down from 65536 by two
// per input clock. The counter is latched and read, and the clocks between
// readings are added up until the wait is over; readings are far less than
// one half-period (27 ms) apart.
static uint16_t pit0_count(void) {
    outb(0x43, 0x00);  // latch channel 0
    uint8_t lo = inb(0x40);
    uint8_t hi = inb(0x40);
    return (uint16_t)(lo | (hi << 8));
}

static void pit_wait(uint16_t ms) {
    uint32_t target = (uint32_t)ms * (PIT_HZ / 1000);
    uint32_t done = 0;
    uint16_t last = pit0_count();
    while (done < target) {
        uint16_t now = pit0_count();
        done += (uint16_t)(last - now) / 2;
        last = now;
    }
}

// Int 15h function 86h waits CX:DX microseconds where the BIOS has it (every
// AT-class machine and DOSBox); if it reports failure once, the PIT takes over.
static bool bios_wait_works = true;

void delay_ms(uint16_t ms) {
    if (ms == 0) return;
    if (bios_wait_works) {
        uint32_t us = (uint32_t)ms * 1000UL;
        REGS r;
        r.x.ax = 0x8600;
        r.x.cx = (uint16_t)(us >> 16);
        r.x.dx = (uint16_t)us;
        r.x.bx = r.x.si = r.x.di = 0;
        intcall_15(&r);
        if (!(r.x.flags & FLAG_CARRY)) return;
        bios_wait_works = false;
    }
    pit_wait(ms);
}
