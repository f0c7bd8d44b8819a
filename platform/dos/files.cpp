// DOS file services by handle: open for reading, length, close, attributes,
// rename, delete.
#include "../files.h"

#include "dos_call.h"

int16_t dos_open(const char* name) {
    REGS r = dos_regs(0x3D00);  // open, read only
    r.x.dx = near_offset(name);
    if (!dos_call(r)) return -1;
    return (int16_t)r.x.ax;
}

// Seeks to the end for the length and back to where the handle was.
int32_t dos_filelength(int16_t handle) {
    REGS r = dos_regs(0x4201);  // from the current position, by 0: where it is
    r.x.bx = (uint16_t)handle;
    if (!dos_call(r)) return -1;
    uint16_t was_lo = r.x.ax, was_hi = r.x.dx;

    r = dos_regs(0x4202);  // from the end, by 0
    r.x.bx = (uint16_t)handle;
    if (!dos_call(r)) return -1;
    int32_t length = (int32_t)(((uint32_t)r.x.dx << 16) | r.x.ax);

    r = dos_regs(0x4200);
    r.x.bx = (uint16_t)handle;
    r.x.cx = was_hi;
    r.x.dx = was_lo;
    dos_call(r);
    return length;
}

void dos_close(int16_t handle) {
    REGS r = dos_regs(0x3E00);
    r.x.bx = (uint16_t)handle;
    dos_call(r);
}

int16_t dos_getattr(const char* name, uint16_t* attrib) {
    REGS r = dos_regs(0x4300);
    r.x.dx = near_offset(name);
    if (!dos_call(r)) return 1;
    *attrib = r.x.cx;
    return 0;
}

// An existing destination is refused before DOS is asked, whatever the drive's
// own rename would do with it.
int16_t dos_rename(const char* from, const char* to) {
    uint16_t attrib;
    if (dos_getattr(to, &attrib) == 0) return 1;
    REGS r = dos_regs(0x5600);  // DS:DX old name, ES:DI new name
    r.x.dx = near_offset(from);
    r.x.di = near_offset(to);
    return dos_call(r) ? 0 : 1;
}

// DOS itself refuses a read-only file; the attribute test makes that hold on
// every drive, redirected ones included.
int16_t dos_remove(const char* name) {
    uint16_t attrib;
    if (dos_getattr(name, &attrib) != 0) return 1;
    if (attrib & (DOS_ATTR_READONLY | DOS_ATTR_DIRECTORY)) return 1;
    REGS r = dos_regs(0x4100);
    r.x.dx = near_offset(name);
    return dos_call(r) ? 0 : 1;
}
