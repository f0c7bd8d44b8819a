// Buffered DOS streams ("rb" and "wb") over Windows files, from a fixed pool,
// as on Linux (drives/dos_streams.cpp says why they gather 64 KiB). A write
// stream's handle has DELETE access: a file left unfinished is marked to go
// through that handle, wherever it has been moved since.
#include <winternl.h>
#include <errno.h>
#include <string.h>

#include <string>

#include "dos_resolve.h"
#include "files.h"
#include "machine_time.h"
#include "win32_drives.h"

constexpr size_t STREAM_BUFFER = 64 * 1024;
constexpr int MAX_STREAMS = 8;

struct dos_file {
    bool used;
    bool writing;
    bool failed;
    int error;  // then the errno of its cause, for files_last_failure
    HANDLE h;
    std::string dos;
    size_t len;
    size_t pos;
    unsigned char buf[STREAM_BUFFER];
};

static dos_file pool[MAX_STREAMS];
// The write streams' handles, for the console handler's thread, which marks
// them to go when the run cannot be unwound (run_control).
static volatile HANDLE written[MAX_STREAMS];

static bool live(const dos_file* f) { return f >= pool && f < pool + MAX_STREAMS && f->used; }

// The errno that a failed write or flush means, as files_last_failure gives it
// on Linux.
static int errno_of(DWORD error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILE_TOO_LARGE: return EFBIG;
        case ERROR_ACCESS_DENIED: return EACCES;
        case ERROR_WRITE_PROTECT: return EROFS;
        default: return EIO;
    }
}

// WriteFile until all is written or it fails; returns the bytes written, and
// the cause of a short count in `error`.
static size_t write_all(HANDLE h, const unsigned char* p, size_t n, int* error) {
    size_t done = 0;
    while (done < n) {
        DWORD wrote = 0;
        DWORD chunk = DWORD(n - done > (1u << 30) ? (1u << 30) : n - done);
        if (!WriteFile(h, p + done, chunk, &wrote, nullptr)) {
            *error = errno_of(GetLastError());
            break;
        }
        if (wrote == 0) {
            *error = ENOSPC;  // taken short without a word
            break;
        }
        done += wrote;
    }
    return done;
}

static bool flush(dos_file* f) {
    if (!f->writing || f->len == 0) return !f->failed;
    size_t n = f->len;
    f->len = 0;
    if (write_all(f->h, f->buf, n, &f->error) != n) f->failed = true;
    return !f->failed;
}

// Records the stream's failure as a failed write.
static void record_write_failure(const dos_file* f) {
    host::dosfs::record_failure(host::FileOp::write, f->dos.c_str(), f->error);
}

static dos_file* free_stream() {
    for (dos_file& s : pool)
        if (!s.used) return &s;
    return nullptr;
}

static dos_file* start_stream(dos_file* f, host::win32fs::Handle* h, bool writing,
                              const host::win32fs::Resolved& r, const char* dos) {
    f->used = true;
    f->dos = dos;
    f->writing = writing;
    f->failed = false;
    f->error = 0;
    f->h = h->h;
    h->h = INVALID_HANDLE_VALUE;
    f->len = f->pos = 0;
    if (writing) {
        host::win32fs::hold_parent(r);
        written[f - pool] = f->h;
    }
    return f;
}

constexpr ACCESS_MASK WRITE_ACCESS = GENERIC_WRITE | DELETE;

dos_file* dos_fopen(const char* name, const char* mode) {
    host::note_call(host::PlatformCall::disk_io);
    if (!mode || (strcmp(mode, "rb") != 0 && strcmp(mode, "wb") != 0)) return nullptr;
    const bool writing = mode[0] == 'w';
    dos_file* f = free_stream();
    if (!f) return nullptr;
    host::win32fs::Resolved r;
    if (!host::win32fs::resolve(name, writing, &r)) return nullptr;
    if (r.exists && !r.is_file()) return nullptr;
    host::win32fs::Handle h;
    DWORD error;
    if (writing) {
        // DOS refuses to empty a read-only file, whoever runs it.
        if (r.exists && (r.attributes & FILE_ATTRIBUTE_READONLY)) return nullptr;
        // Emptying keeps the file's hidden and system attributes; Windows
        // refuses the open unless they are asked for.
        const ULONG keep = r.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        error = host::win32fs::open_resolved(r, WRITE_ACCESS, FILE_OVERWRITE_IF,
                                             FILE_NON_DIRECTORY_FILE, &h,
                                             keep ? keep : FILE_ATTRIBUTE_NORMAL);
    } else {
        error =
            host::win32fs::open_resolved(r, GENERIC_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE, &h);
    }
    if (error != 0) return nullptr;
    return start_stream(f, &h, writing, r, name);
}

dos_file* dos_fcreate(const char* name, int16_t* status) {
    host::note_call(host::PlatformCall::disk_io);
    int16_t ignored;
    if (!status) status = &ignored;
    *status = 1;
    dos_file* f = free_stream();
    host::win32fs::Resolved r;
    if (!f || !host::dosfs::fault_allows(host::FileOp::create, name)) return nullptr;
    if (!host::win32fs::resolve(name, true, &r)) return nullptr;
    if (r.exists) {
        *status = DOS_NAME_TAKEN;
        return nullptr;
    }
    // FILE_CREATE never opens what is there: a name that appeared meanwhile
    // is reported taken.
    host::win32fs::Handle h;
    DWORD error = host::win32fs::open_resolved(r, WRITE_ACCESS, FILE_CREATE,
                                               FILE_NON_DIRECTORY_FILE, &h, FILE_ATTRIBUTE_NORMAL);
    if (error != 0) {
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) *status = DOS_NAME_TAKEN;
        return nullptr;
    }
    *status = 0;
    return start_stream(f, &h, true, r, name);
}

int16_t dos_fseek(dos_file* f, uint32_t offset) {
    if (!live(f)) return 1;
    if (f->writing && !flush(f)) return 1;
    f->len = f->pos = 0;
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(f->h, to, nullptr, FILE_BEGIN) ? 0 : 1;
}

uint16_t dos_fread(void* buf, uint16_t count, dos_file* f) {
    host::note_call(host::PlatformCall::disk_io);
    if (!live(f) || f->writing || !buf) return 0;
    unsigned char* out = static_cast<unsigned char*>(buf);
    size_t done = 0;
    while (done < count && !f->failed) {
        if (f->pos < f->len) {
            size_t n = f->len - f->pos;
            if (n > count - done) n = count - done;
            memcpy(out + done, f->buf + f->pos, n);
            f->pos += n;
            done += n;
            continue;
        }
        DWORD got = 0;
        if (!ReadFile(f->h, f->buf, DWORD(STREAM_BUFFER), &got, nullptr)) f->failed = true;
        if (got == 0) break;
        f->len = got;
        f->pos = 0;
    }
    host::spend_disk(done);
    return static_cast<uint16_t>(done);
}

uint16_t dos_fwrite(const void* buf, uint16_t count, dos_file* f) {
    host::note_call(host::PlatformCall::disk_io);
    if (!live(f) || !f->writing || !buf) return 0;
    if (!host::dosfs::fault_allows(host::FileOp::write, f->dos.c_str())) {
        f->failed = true;
        f->error = EIO;
        record_write_failure(f);
        return 0;
    }
    size_t done = 0;
    if (!f->failed && (f->len + count <= STREAM_BUFFER || flush(f))) {
        memcpy(f->buf + f->len, buf, count);
        f->len += count;
        done = count;
    }
    host::spend_disk(done);
    if (done != count) record_write_failure(f);
    host::dosfs::note_write();
    return static_cast<uint16_t>(done);
}

int16_t dos_fcommit(dos_file* f) {
    host::note_call(host::PlatformCall::disk_io);
    if (!live(f) || !f->writing) return 1;
    if (!host::dosfs::fault_allows(host::FileOp::commit, f->dos.c_str())) {
        f->failed = true;
        host::dosfs::record_failure(host::FileOp::commit, f->dos.c_str(), EIO);
        return 1;
    }
    if (!flush(f)) {
        record_write_failure(f);
        return 1;
    }
    if (!FlushFileBuffers(f->h)) {
        f->failed = true;
        f->error = errno_of(GetLastError());
        host::dosfs::record_failure(host::FileOp::commit, f->dos.c_str(), f->error);
        return 1;
    }
    return 0;
}

int16_t dos_fclose(dos_file* f) {
    if (!live(f)) return 1;
    written[f - pool] = nullptr;
    // A failure that only the close brings out (the last buffer) is recorded
    // here, as a write.
    const bool failed_before = f->failed;
    bool ok = flush(f) && !f->failed;
    if (!ok && !failed_before) record_write_failure(f);
    if (!CloseHandle(f->h)) ok = false;
    f->used = false;
    return ok ? 0 : 1;
}

namespace host::dosfs {

void close_all_streams(bool remove_written) {
    for (dos_file& f : pool) {
        if (!f.used) continue;
        written[&f - pool] = nullptr;
        if (remove_written && f.writing) win32fs::delete_on_close(f.h);
        CloseHandle(f.h);
        f.used = false;
    }
}

// From the console handler's thread while the program's thread is stuck: the
// files go as their handles close, which the end of the process does.
int unlink_written_streams_now() {
    int removed = 0;
    for (int i = 0; i < MAX_STREAMS; ++i)
        if (written[i] && win32fs::delete_on_close(written[i])) ++removed;
    return removed;
}

}  // namespace host::dosfs
