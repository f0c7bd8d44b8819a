// Buffered streams over DOS handles: a fixed pool, a small buffer each.
// Transfers of a buffer's size or more go straight between the caller's memory
// and the file, so the copy's 8 KiB chunks cost one DOS call each.
#include "../files.h"

#include <string.h>

#include "dos_call.h"

static const uint16_t STREAM_COUNT = 4;
static const uint16_t BUFFER_SIZE = 512;

struct dos_file {
    int16_t handle;  // -1: the slot is free
    bool writing;    // "wb" (else "rb")
    bool failed;     // a write did not reach the file in full
    uint16_t fill;   // bytes in buffer: to be written, or read ahead
    uint16_t next;   // reading: the next byte of buffer to hand out
    uint32_t at;     // writing: where DOS's file pointer stands after the bytes it took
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
    f->at += n;
    bool complete = n == f->fill;
    f->fill = 0;
    if (!complete) f->failed = true;
    return complete;
}

// A free slot of the pool, or 0 when all are in use.
static dos_file* free_stream(void) {
    if (!pool_ready) {
        for (uint16_t i = 0; i < STREAM_COUNT; ++i) streams[i].handle = -1;
        pool_ready = true;
    }
    for (uint16_t i = 0; i < STREAM_COUNT; ++i)
        if (streams[i].handle < 0) return &streams[i];
    return 0;
}

// Opens `name` by function `function` (3Ch, 3Dh or 5Bh) into slot f; on
// failure *error is DOS's error code and the slot stays free.
static bool open_stream(dos_file* f, uint16_t function, const char* name, bool writing,
                        uint16_t* error) {
    REGS r = dos_regs(function);  // 3Ch and 5Bh: normal attributes (CX = 0)
    r.x.dx = near_offset(name);
    if (!dos_call(r)) {
        *error = r.x.ax;
        return false;
    }
    f->handle = (int16_t)r.x.ax;
    f->writing = writing;
    f->failed = false;
    f->fill = 0;
    f->next = 0;
    f->at = 0;
    return true;
}

dos_file* dos_fopen(const char* name, const char* mode) {
    dos_file* f = free_stream();
    if (!f) return 0;

    bool writing;
    if (strcmp(mode, "rb") == 0)
        writing = false;
    else if (strcmp(mode, "wb") == 0)
        writing = true;
    else
        return 0;

    if (writing) {
        // Create (3Ch) would empty a read-only file on some systems: ask first.
        uint16_t attrib;
        if (dos_getattr(name, &attrib) == 0 && (attrib & (DOS_ATTR_READONLY | DOS_ATTR_DIRECTORY)))
            return 0;
    }
    uint16_t error;
    // 3Ch: create or truncate; 3D00h: open, read only.
    return open_stream(f, writing ? 0x3C00 : 0x3D00, name, writing, &error) ? f : 0;
}

dos_file* dos_fcreate(const char* name, int16_t* status) {
    *status = 1;
    dos_file* f = free_stream();
    if (!f) return 0;
    uint16_t error;
    if (!open_stream(f, 0x5B00, name, true, &error)) {
        *status = dos_taken_or_failed(error, name);
        return 0;
    }
    *status = 0;
    return f;
}

// Function 68h came with DOS 3.3. Before it, closing a duplicate of the handle
// (45h, then 3Eh) makes DOS write the file's buffers and directory entry while
// the file stays open. Last, the file pointer must stand where the bytes that
// DOS took end: DOSBox keeps a host file's writes in a buffer of its own that
// neither 68h nor a close of a duplicate writes out, and only a seek does;
// when that write fails, DOSBox puts the pointer at the end of what reached
// the host file.
int16_t dos_fcommit(dos_file* f) {
    if (!f->writing) return 1;
    bool ok = flush(f) && !f->failed;
    REGS r = dos_regs(0x3000);
    intcall_21(&r);
    bool has_commit = r.h.al > 3 || (r.h.al == 3 && r.h.ah >= 30);
    r = dos_regs(has_commit ? 0x6800 : 0x4500);
    r.x.bx = (uint16_t)f->handle;
    if (!dos_call(r)) return 1;
    if (!has_commit) {
        r.x.bx = r.x.ax;
        r.x.ax = 0x3E00;
        if (!dos_call(r)) return 1;
    }
    r = dos_regs(0x4201);  // from the current position, by 0
    r.x.bx = (uint16_t)f->handle;
    if (!dos_call(r) || (((uint32_t)r.x.dx << 16) | r.x.ax) != f->at) return 1;
    return ok ? 0 : 1;
}

int16_t dos_fseek(dos_file* f, uint32_t offset) {
    if (!flush(f)) return 1;
    f->fill = f->next = 0;  // read-ahead no longer matches the position
    f->at = offset;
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
        f->at += n;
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
