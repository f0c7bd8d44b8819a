// Mouse driver services: interrupt 33h.
#pragma once
#include "regs.h"

// Loads the registers from *r, raises interrupt 33h, stores them back. With no
// driver installed the call changes nothing (a reset leaves AX as loaded).
void int33(REGS* r);
