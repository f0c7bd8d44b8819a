// The DOS platform's direct access to the machine: software interrupts through
// a REGS block, far memory reads and writes, port I/O.
#pragma once
#include <stdint.h>

#include "../video.h"

extern "C" {
// Each loads the registers from *r, raises its interrupt and stores the
// registers, the flags and the carry flag back into *r (intcall.asm).
void intcall_10(REGS* r);
void intcall_15(REGS* r);
void intcall_16(REGS* r);
void intcall_21(REGS* r);
void intcall_33(REGS* r);

// The program's own handlers of interrupts 24h (critical error: answers Fail)
// and 23h (Ctrl+Break: ignored), installed at start (crt0.asm, startup.cpp),
// and the number of times that each was called.
void critical_error_handler(void);
void break_handler(void);
extern volatile uint16_t critical_errors, breaks;
}

// DOS's Ctrl+Break checking (BREAK ON: 1) as it was when the program started;
// the program runs with it off and puts it back at the end.
uint8_t platform_break_checking_at_start(void);

#define FLAG_CARRY 0x0001
#define FLAG_ZERO 0x0040

// Far memory through FS, loaded around each access: the compiler keeps DS, ES
// and SS on our own segment and never uses FS.
static inline uint8_t far_read8(uint16_t seg, uint16_t off) {
    uint8_t v;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(v)
                 : "r"(seg), "r"((uint32_t)off)
                 : "memory");
    return v;
}

static inline void far_write8(uint16_t seg, uint16_t off, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %1, %%fs:(%2)"
                 :
                 : "r"(seg), "q"(value), "r"((uint32_t)off)
                 : "memory");
}

// One 32-bit read: an interrupt cannot change the value half-way through it.
static inline uint32_t far_read32(uint16_t seg, uint16_t off) {
    uint32_t v;
    asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%2), %0"
                 : "=r"(v)
                 : "r"(seg), "r"((uint32_t)off)
                 : "memory");
    return v;
}

static inline uint8_t inb(uint16_t port) {
    uint8_t v;
    asm volatile("inb %w1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

static inline void outb(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}
