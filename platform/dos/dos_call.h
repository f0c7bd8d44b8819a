// DOS function calls (interrupt 21h) used by the file services.
#pragma once
#include <stdint.h>

#include "machine.h"

// A fresh register block for function ah (and subfunction al).
static inline REGS dos_regs(uint16_t ax) {
    REGS r;
    r.x.ax = ax;
    r.x.bx = r.x.cx = r.x.dx = r.x.si = r.x.di = 0;
    return r;
}

// Raises int 21h; true when DOS reports success (carry clear).
static inline bool dos_call(REGS& r) {
    intcall_21(&r);
    return !(r.x.flags & FLAG_CARRY);
}

static inline uint16_t near_offset(const void* p) { return (uint16_t)(uintptr_t)p; }

// After a create or rename of `name` failed with DOS error `error`:
// DOS_NAME_TAKEN when the name is already there, else 1 (files.cpp).
int16_t dos_taken_or_failed(uint16_t error, const char* name);
