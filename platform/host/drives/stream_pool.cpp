// Buffered DOS streams ("rb" and "wb") over host files, from a fixed pool,
// the same on every platform; the files behind them are stream_files.h's.
// Every byte that reaches the program or leaves it is charged as disk time
// (machine_time.h).
#include <errno.h>
#include <string.h>

#include <string>

#include "dos_resolve.h"
#include "files.h"
#include "machine_time.h"
#include "stream_files.h"

namespace dosfs = host::dosfs;

// The program moves 8 KiB at a time; the host's file system takes larger
// pieces at a far lower cost a byte (a write of 64 KiB costs ext4 little more
// than one of 8 KiB), so the streams gather them, as a C library's streams
// do. A write that the buffer takes counts as written; when the buffer goes
// out and the disk is full, that write, or the commit or close, comes back
// short, and every later write of the stream is refused.
constexpr size_t STREAM_BUFFER = 64 * 1024;

struct dos_file {
    bool used;
    bool writing;
    bool failed;      // a read or write error happened; writes stop
    int error;        // then the errno it left, for files_last_failure
    std::string dos;  // the DOS name it was opened by, for the fault hook
    size_t len;       // bytes in buf: pending output, or input read ahead
    size_t pos;       // input: the next byte of buf to hand out
    unsigned char buf[STREAM_BUFFER];
};

static dos_file pool[dosfs::MAX_STREAMS];

static int slot_of(const dos_file* f) { return static_cast<int>(f - pool); }

static bool live(const dos_file* f) {
    return f >= pool && f < pool + dosfs::MAX_STREAMS && f->used;
}

// Marks the stream failed with the errno that the failure left.
static void fail_stream(dos_file* f) {
    f->failed = true;
    f->error = errno;
}

static bool flush(dos_file* f) {
    if (!f->writing || f->len == 0) return !f->failed;
    size_t n = f->len;
    f->len = 0;
    if (dosfs::write_stream_file(slot_of(f), f->buf, n) != n) fail_stream(f);
    return !f->failed;
}

// Records the stream's failure as a failed write.
static void record_write_failure(const dos_file* f) {
    dosfs::record_failure(host::FileOp::write, f->dos.c_str(), f->error);
}

static dos_file* free_stream() {
    for (dos_file& s : pool)
        if (!s.used) return &s;
    return nullptr;  // as many streams open as DOS would allow
}

static dos_file* start_stream(dos_file* f, bool writing, const char* dos) {
    f->used = true;
    f->dos = dos;
    f->writing = writing;
    f->failed = false;
    f->error = 0;
    f->len = f->pos = 0;
    return f;
}

// Fails with errno `error`.
static dos_file* no_stream(int error) {
    errno = error;
    return nullptr;
}

// The services below; on failure errno says why (files_last_failure).

static dos_file* open_stream(const char* name, const char* mode) {
    if (!name || !mode || (strcmp(mode, "rb") != 0 && strcmp(mode, "wb") != 0))
        return no_stream(EINVAL);
    const bool writing = mode[0] == 'w';
    dos_file* f = free_stream();
    if (!f) return no_stream(EMFILE);
    if (!dosfs::open_stream_file(slot_of(f), name, writing)) return nullptr;
    return start_stream(f, writing, name);
}

static dos_file* create_stream(const char* name, int16_t* status) {
    *status = 1;
    dos_file* f = free_stream();
    if (!f) return no_stream(EMFILE);
    if (!dosfs::fault_allows(host::FileOp::create, name)) return nullptr;
    if (!name) return no_stream(EINVAL);
    if (!dosfs::create_stream_file(slot_of(f), name, status)) return nullptr;
    *status = 0;
    return start_stream(f, true, name);
}

dos_file* dos_fopen(const char* name, const char* mode) {
    host::note_call(host::PlatformCall::disk_io);
    dos_file* f = open_stream(name, mode);
    if (!f) dosfs::record_failure(host::FileOp::open, name, errno);
    return f;
}

dos_file* dos_fcreate(const char* name, int16_t* status) {
    host::note_call(host::PlatformCall::disk_io);
    int16_t ignored;
    dos_file* f = create_stream(name, status ? status : &ignored);
    if (!f) dosfs::record_failure(host::FileOp::create, name, errno);
    return f;
}

int16_t dos_fseek(dos_file* f, uint32_t offset) {
    if (!live(f)) return 1;
    if (f->writing && !flush(f)) return 1;
    f->len = f->pos = 0;  // drop what was read ahead
    return dosfs::seek_stream_file(slot_of(f), offset) ? 0 : 1;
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
        // Large requests go straight into the caller's buffer.
        const bool direct = count - done >= STREAM_BUFFER;
        unsigned char* dst = direct ? out + done : f->buf;
        size_t want = direct ? count - done : STREAM_BUFFER;
        const long r = dosfs::read_stream_file(slot_of(f), dst, want);
        if (r < 0) {
            fail_stream(f);
            dosfs::record_failure(host::FileOp::read, f->dos.c_str(), f->error);
        }
        if (r <= 0) break;
        if (direct) {
            done += static_cast<size_t>(r);
        } else {
            f->len = static_cast<size_t>(r);
            f->pos = 0;
        }
    }
    host::spend_disk(done);
    return static_cast<uint16_t>(done);
}

uint16_t dos_fwrite(const void* buf, uint16_t count, dos_file* f) {
    host::note_call(host::PlatformCall::disk_io);
    if (!live(f) || !f->writing || !buf) {
        dosfs::record_failure(host::FileOp::write, live(f) ? f->dos.c_str() : "", EBADF);
        return 0;
    }
    if (!dosfs::fault_allows(host::FileOp::write, f->dos.c_str())) {
        fail_stream(f);
        record_write_failure(f);
        return 0;
    }
    const unsigned char* in = static_cast<const unsigned char*>(buf);
    size_t done = 0;
    if (!f->failed) {
        if (f->len + count <= STREAM_BUFFER) {
            memcpy(f->buf + f->len, in, count);
            f->len += count;
            done = count;
        } else if (flush(f)) {
            if (count >= STREAM_BUFFER) {
                done = dosfs::write_stream_file(slot_of(f), in, count);
                if (done != count) fail_stream(f);
            } else {
                memcpy(f->buf, in, count);
                f->len = count;
                done = count;
            }
        }
    }
    host::spend_disk(done);
    if (done != count) record_write_failure(f);
    dosfs::note_write();
    return static_cast<uint16_t>(done);
}

int16_t dos_fcommit(dos_file* f) {
    host::note_call(host::PlatformCall::disk_io);
    if (!live(f) || !f->writing) {
        dosfs::record_failure(host::FileOp::commit, live(f) ? f->dos.c_str() : "", EBADF);
        return 1;
    }
    if (!dosfs::fault_allows(host::FileOp::commit, f->dos.c_str())) {
        fail_stream(f);
        dosfs::record_failure(host::FileOp::commit, f->dos.c_str(), f->error);
        return 1;
    }
    if (!flush(f)) {
        record_write_failure(f);
        return 1;
    }
    if (!dosfs::commit_stream_file(slot_of(f))) {
        fail_stream(f);
        dosfs::record_failure(host::FileOp::commit, f->dos.c_str(), f->error);
        return 1;
    }
    return 0;
}

int16_t dos_fclose(dos_file* f) {
    if (!live(f)) return 1;
    dosfs::stop_guarding(slot_of(f));
    // A failure of the stream's own was recorded when it happened; one that
    // only the close brings out (the last buffer, or the close itself) is
    // recorded here, as a write.
    const bool failed_before = f->failed;
    bool ok = flush(f) && !f->failed;
    if (!dosfs::close_stream_file(slot_of(f), false)) {
        if (ok) fail_stream(f);
        ok = false;
    }
    if (!ok && !failed_before) record_write_failure(f);
    f->used = false;
    return ok ? 0 : 1;
}

namespace host::dosfs {

void close_all_streams(bool remove_written) {
    for (dos_file& f : pool) {
        if (!f.used) continue;
        stop_guarding(slot_of(&f));
        close_stream_file(slot_of(&f), remove_written && f.writing);
        f.used = false;
    }
}

}  // namespace host::dosfs
