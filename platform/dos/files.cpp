// DOS file services by handle: open for reading, length, close, attributes,
// rename, delete, the commit of a directory, and a drive's free room. DOS
// has no links, so a rename is never left half done with two names.
#include "../files.h"

#include "dos_call.h"

// Whether a failed create or rename failed because `name` is taken. DOS says
// "file exists" (50h) for a create of a file's name. For a directory's name, a
// rename, or on a network drive it says "access denied" (05h), which also
// stands for a full root directory or a read-only medium, and DOSBox says
// "file not found" (02h) for a directory's name: those two count only when
// the name is really there.
int16_t dos_taken_or_failed(uint16_t error, const char* name) {
    uint16_t attrib;
    if (error == 0x50) return DOS_NAME_TAKEN;
    if ((error == 0x05 || error == 0x02) && dos_getattr(name, &attrib) == 0) return DOS_NAME_TAKEN;
    return 1;
}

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
    if (dos_getattr(to, &attrib) == 0) return DOS_NAME_TAKEN;
    REGS r = dos_regs(0x5600);  // DS:DX old name, ES:DI new name
    r.x.dx = near_offset(from);
    r.x.di = near_offset(to);
    if (dos_call(r)) return 0;
    return dos_taken_or_failed(r.x.ax, to);
}

// DOS keeps no directory of its own apart: a rename or a delete changes the
// directory's sectors in DOS's buffers, and disk reset (0Dh) writes every
// changed buffer to its disk (a write-behind cache such as SMARTDRV empties
// its own on it too). The function has no error return.
int16_t dos_commit_dir(const char* name) {
    (void)name;
    REGS r = dos_regs(0x0D00);
    intcall_21(&r);
    return 0;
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

// Get disk free space (36h): AX sectors a cluster (FFFFh: no such drive), BX
// free clusters, CX bytes a sector. It carries no carry flag.
int16_t dos_disk_free(char drive, uint32_t* clusters, uint32_t* cluster_bytes) {
    REGS r = dos_regs(0x3600);
    r.x.dx = (uint16_t)(drive - 'A' + 1);
    intcall_21(&r);
    if (r.x.ax == 0xFFFF) return 1;
    *clusters = r.x.bx;
    *cluster_bytes = (uint32_t)r.x.ax * r.x.cx;
    return 0;
}

// A file keeps nothing beside its data under DOS but its attributes: the new
// file takes the old one's hidden and system bits (43h). A read-only old file
// is refused before, by the copy's own check; a hidden or system one is the
// game's own and can be replaced, so the check has nothing to refuse. The
// new file was created with no bits (5Bh), so a plain old file asks nothing
// of a drive that may not set attributes.
int16_t dos_keep_attrs(const char* from, const char* to) {
    uint16_t attrib;
    if (dos_getattr(from, &attrib) != 0) return 1;
    attrib &= DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;
    if (!to || !attrib) return 0;
    REGS r = dos_regs(0x4301);
    r.x.cx = attrib;
    r.x.dx = near_offset(to);
    if (!dos_call(r)) return 1;
    return dos_commit_dir(to);
}

// DOS runs one program at a time: no other run can be in the directory.
int16_t dos_lock_dir(const char* name) {
    (void)name;
    return 0;
}

void dos_unlock_dir(void) {}
