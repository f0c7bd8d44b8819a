// Buffered streams over DOS handles: a fixed pool, a small buffer each.
// Transfers of a buffer's size or more go straight between the caller's memory
// and the file, so the copy's 8 KiB chunks cost one DOS call each.
#include "../files.h"

#include <string.h>

#include "dos_call.h"

static const uint16_t STREAM_COUNT = 4;
static const uint16_t BUFFER_SIZE = 512;

struct dos_file {
    int16_t handle;     // -1: the slot is free
    bool writing;       // "wb" (else "rb")
    bool failed;        // a write did not reach the file in full
    uint16_t fill;      // bytes in buffer: to be written, or read ahead
    uint16_t next;      // reading: the next byte of buffer to hand out
    uint8_t buffer[BUFFER_SIZE];
};

static dos_file streams[STREAM_COUNT];
static bool pool_ready;

// Reads or writes count bytes at buf by handle; returns the bytes moved.
static uint16_t transfer(uint16_t function, int16_t handle, void* buf, uint16_t count) {
    REGS r = dos_regs(function);
    r.x.bx = (uint16_t)handle;
    r.x.cx = count;
    r.x.dx = near_offset(buf);
    if (!dos_call(r)) return 0;
    return r.x.ax;
}

static uint16_t read_handle(int16_t handle, void* buf, uint16_t count) {
    return transfer(0x3F00, handle, buf, count);
}

static uint16_t write_handle(int16_t handle, const void* buf, uint16_t count) {
    return transfer(0x4000, handle, const_cast<void*>(buf), count);
}

// Writes out what is buffered; false when not all of it reached the file.
static bool flush(dos_file* f) {
    if (!f->writing || f->fill == 0) return true;
    uint16_t n = write_handle(f->handle, f->buffer, f->fill);
    bool complete = n == f->fill;
    f->fill = 0;
    if (!complete) f->failed = true;
    return complete;
}

dos_file* dos_fopen(const char* name, const char* mode) {
    if (!pool_ready) {
        for (uint16_t i = 0; i < STREAM_COUNT; ++i) streams[i].handle = -1;
        pool_ready = true;
    }
    dos_file* f = 0;
    for (uint16_t i = 0; i < STREAM_COUNT && !f; ++i)
        if (streams[i].handle < 0) f = &streams[i];
    if (!f) return 0;

    bool writing;
    if (strcmp(mode, "rb") == 0)
        writing = false;
    else if (strcmp(mode, "wb") == 0)
        writing = true;
    else
        return 0;

    REGS r;
    if (writing) {
        // Create (3Ch) would empty a read-only file on some systems: ask first.
        uint16_t attrib;
        if (dos_getattr(name, &attrib) == 0 &&
            (attrib & (DOS_ATTR_READONLY | DOS_ATTR_DIRECTORY)))
            return 0;
        r = dos_regs(0x3C00);  // create or truncate, normal attributes
    } else {
        r = dos_regs(0x3D00);  // open, read only
    }
    r.x.dx = near_offset(name);
    if (!dos_call(r)) return 0;

    f->handle = (int16_t)r.x.ax;
    f->writing = writing;
    f->failed = false;
    f->fill = 0;
    f->next = 0;
    return f;
}

int16_t dos_fseek(dos_file* f, uint32_t offset) {
    if (!flush(f)) return 1;
    f->fill = f->next = 0;  // read-ahead no longer matches the position
    REGS r = dos_regs(0x4200);
    r.x.bx = (uint16_t)f->handle;
    r.x.cx = (uint16_t)(offset >> 16);
    r.x.dx = (uint16_t)offset;
    return dos_call(r) ? 0 : 1;
}

uint16_t dos_fread(void* buf, uint16_t count, dos_file* f) {
    if (f->writing) return 0;
    uint8_t* out = (uint8_t*)buf;
    uint16_t done = 0;
    while (done < count) {
        uint16_t waiting = (uint16_t)(f->fill - f->next);
        if (waiting) {
            uint16_t n = (uint16_t)(count - done) < waiting ? (uint16_t)(count - done) : waiting;
            memcpy(out + done, f->buffer + f->next, n);
            f->next = (uint16_t)(f->next + n);
            done = (uint16_t)(done + n);
            continue;
        }
        uint16_t want = (uint16_t)(count - done);
        if (want >= BUFFER_SIZE) {
            uint16_t n = read_handle(f->handle, out + done, want);
            done = (uint16_t)(done + n);
            if (n < want) break;  // end of file or a failed read
        } else {
            f->next = 0;
            f->fill = read_handle(f->handle, f->buffer, BUFFER_SIZE);
            if (f->fill == 0) break;
        }
    }
    return done;
}

uint16_t dos_fwrite(const void* buf, uint16_t count, dos_file* f) {
    if (!f->writing || f->failed) return 0;
    const uint8_t* in = (const uint8_t*)buf;
    if (count >= BUFFER_SIZE) {
        if (!flush(f)) return 0;
        uint16_t n = write_handle(f->handle, in, count);
        if (n != count) f->failed = true;
        return n;
    }
    uint16_t done = 0;
    while (done < count) {
        if (f->fill == BUFFER_SIZE && !flush(f)) return done;
        uint16_t room = (uint16_t)(BUFFER_SIZE - f->fill);
        uint16_t n = (uint16_t)(count - done) < room ? (uint16_t)(count - done) : room;
        memcpy(f->buffer + f->fill, in + done, n);
        f->fill = (uint16_t)(f->fill + n);
        done = (uint16_t)(done + n);
    }
    return done;
}

int16_t dos_fclose(dos_file* f) {
    bool ok = flush(f) && !f->failed;
    REGS r = dos_regs(0x3E00);
    r.x.bx = (uint16_t)f->handle;
    if (!dos_call(r)) ok = false;
    f->handle = -1;
    return ok ? 0 : 1;
}
