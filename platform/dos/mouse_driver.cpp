// The resident mouse driver, interrupt 33h. A vector that is zero or points at
// an IRET stands for "no driver": the call is then left out, so that the block
// keeps what was loaded (a reset returns AX unchanged, i.e. not 0FFFFh).
// After each call the program's graphics controller state is put back, which a
// driver drawing its pointer on an EGA does not keep (video.cpp).
#include "../mouse_driver.h"

#include "machine.h"
#include "video_state.h"

static bool driver_present(void) {
    uint16_t off = (uint16_t)far_read32(0, 0x33 * 4);
    uint16_t seg = (uint16_t)(far_read32(0, 0x33 * 4) >> 16);
    if (seg == 0 && off == 0) return false;
    return far_read8(seg, off) != 0xCF;  // IRET
}

void int33(REGS* r) {
    if (!driver_present()) return;
    intcall_33(r);
    gc_restore();
}
