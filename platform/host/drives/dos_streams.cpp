// Buffered DOS streams ("rb" and "wb") over host files, from a fixed pool.
// Every byte that reaches the program or leaves it is charged as disk time (machine_time.h).
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "dos_resolve.h"
#include "files.h"
#include "machine_time.h"

// The program moves 8 KiB at a time; the host's file system takes larger
// pieces at a far lower cost a byte (a write of 64 KiB costs ext4 little more
// than one of 8 KiB), so the streams gather them, as a C library's streams
// do. A write that the buffer takes counts as written; when the buffer goes
// out and the disk is full, that write, or the commit or close, comes back
// short, and every later write of the stream is refused.
constexpr size_t STREAM_BUFFER = 64 * 1024;
constexpr int MAX_STREAMS = 8;

struct dos_file {
    bool used;
    bool writing;
    bool failed;  // a read or write error happened; writes stop
    int error;    // then the errno it left, for files_last_failure
    int fd;
    std::string dos;   // the DOS name it was opened by, for the fault hook
    int dir;           // writing: the directory that holds the file, for removing it unfinished
    std::string name;  // the file's host name there
    size_t len;        // bytes in buf: pending output, or input read ahead
    size_t pos;        // input: the next byte of buf to hand out
    unsigned char buf[STREAM_BUFFER];
};

static dos_file pool[MAX_STREAMS];

// The directories and names of the write streams, for a signal handler that
// must remove them without touching the pool: plain data, armed once in place.
static int written_dir[MAX_STREAMS];
static char written_name[MAX_STREAMS][NAME_MAX + 1];
static volatile sig_atomic_t written_armed[MAX_STREAMS];

static void arm_written(const dos_file* f) {
    size_t i = static_cast<size_t>(f - pool);
    if (!f->writing || f->name.size() > NAME_MAX) return;
    written_dir[i] = f->dir;
    memcpy(written_name[i], f->name.c_str(), f->name.size() + 1);
    written_armed[i] = 1;
}

static void disarm_written(const dos_file* f) { written_armed[f - pool] = 0; }

static bool live(const dos_file* f) { return f >= pool && f < pool + MAX_STREAMS && f->used; }

// write(2) until all is written or it fails; returns the bytes written. A
// full disk or a file-size limit shows as a short count.
static size_t write_all(int fd, const unsigned char* p, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = write(fd, p + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) errno = ENOSPC;  // taken short without a word
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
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
    if (write_all(f->fd, f->buf, n) != n) fail_stream(f);
    return !f->failed;
}

// Records the stream's failure as a failed write.
static void record_write_failure(const dos_file* f) {
    host::dosfs::record_failure(host::FileOp::write, f->dos.c_str(), f->error);
}

static dos_file* free_stream() {
    for (dos_file& s : pool)
        if (!s.used) return &s;
    return nullptr;  // as many streams open as DOS would allow
}

// Starts stream `f` on `fd`; a write stream keeps a descriptor of the
// directory of `r` for the run and for removing the file unfinished.
static dos_file* start_stream(dos_file* f, int fd, bool writing, const host::dosfs::Resolved& r,
                              const char* dos) {
    f->used = true;
    f->dos = dos;
    f->writing = writing;
    f->failed = false;
    f->error = 0;
    f->fd = fd;
    f->dir = -1;
    f->name.clear();
    if (writing) {
        host::dosfs::hold_parent(r);
        f->dir = host::dosfs::open_file_dir(r, &f->name);
    }
    f->len = f->pos = 0;
    arm_written(f);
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

    host::dosfs::Resolved r;
    if (!host::dosfs::resolve(name, writing, &r)) return nullptr;
    if (r.exists && !S_ISREG(r.st.st_mode))
        return no_stream(S_ISDIR(r.st.st_mode) ? EISDIR : EPERM);
    int fd;
    if (writing) {
        // DOS refuses to truncate a read-only file; the host would let root do it.
        if (r.exists && !(r.st.st_mode & S_IWUSR)) return no_stream(EACCES);
        // A file-size limit must give a short write (EFBIG), not kill us.
        signal(SIGXFSZ, SIG_IGN);
        fd = host::dosfs::open_resolved(r, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd >= 0 && !r.exists) host::dosfs::own_name_added(r.dir.fd, r.name, IN_CREATE);
        host::dosfs::settle_own_changes();
        if (fd < 0) host::dosfs::forget_dir(r.dir.fd);
    } else {
        fd = host::dosfs::open_resolved(r, O_RDONLY);
    }
    if (fd < 0) return nullptr;
    return start_stream(f, fd, writing, r, name);
}

static dos_file* create_stream(const char* name, int16_t* status) {
    *status = 1;
    dos_file* f = free_stream();
    host::dosfs::Resolved r;
    if (!f) return no_stream(EMFILE);
    if (!host::dosfs::fault_allows(host::FileOp::create, name)) return nullptr;
    if (!name) return no_stream(EINVAL);
    if (!host::dosfs::resolve_entry(name, &r)) return nullptr;
    // Any entry of that name takes it, a link too, wherever it points; the
    // exclusive open settles a name that appears meanwhile.
    if (r.exists) {
        *status = DOS_NAME_TAKEN;
        return no_stream(EEXIST);
    }
    signal(SIGXFSZ, SIG_IGN);
    int fd = host::dosfs::open_resolved(r, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        if (errno == EEXIST) *status = DOS_NAME_TAKEN;
        host::dosfs::forget_dir(r.dir.fd);
        return nullptr;
    }
    host::dosfs::own_name_added(r.dir.fd, r.name, IN_CREATE);
    host::dosfs::settle_own_changes();
    *status = 0;
    return start_stream(f, fd, true, r, name);
}

dos_file* dos_fopen(const char* name, const char* mode) {
    host::note_call(host::PlatformCall::disk_io);
    dos_file* f = open_stream(name, mode);
    if (!f) host::dosfs::record_failure(host::FileOp::open, name, errno);
    return f;
}

dos_file* dos_fcreate(const char* name, int16_t* status) {
    host::note_call(host::PlatformCall::disk_io);
    int16_t ignored;
    dos_file* f = create_stream(name, status ? status : &ignored);
    if (!f) host::dosfs::record_failure(host::FileOp::create, name, errno);
    return f;
}

int16_t dos_fseek(dos_file* f, uint32_t offset) {
    if (!live(f)) return 1;
    if (f->writing && !flush(f)) return 1;
    f->len = f->pos = 0;  // drop what was read ahead
    return lseek(f->fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? 1 : 0;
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
        ssize_t r = read(f->fd, dst, want);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            fail_stream(f);
            host::dosfs::record_failure(host::FileOp::read, f->dos.c_str(), f->error);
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
        host::dosfs::record_failure(host::FileOp::write, live(f) ? f->dos.c_str() : "", EBADF);
        return 0;
    }
    if (!host::dosfs::fault_allows(host::FileOp::write, f->dos.c_str())) {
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
                done = write_all(f->fd, in, count);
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
    host::dosfs::note_write();
    return static_cast<uint16_t>(done);
}

int16_t dos_fcommit(dos_file* f) {
    host::note_call(host::PlatformCall::disk_io);
    if (!live(f) || !f->writing) {
        host::dosfs::record_failure(host::FileOp::commit, live(f) ? f->dos.c_str() : "", EBADF);
        return 1;
    }
    if (!host::dosfs::fault_allows(host::FileOp::commit, f->dos.c_str())) {
        fail_stream(f);
        host::dosfs::record_failure(host::FileOp::commit, f->dos.c_str(), f->error);
        return 1;
    }
    if (!flush(f)) {
        record_write_failure(f);
        return 1;
    }
    if (fsync(f->fd) != 0) {
        fail_stream(f);
        host::dosfs::record_failure(host::FileOp::commit, f->dos.c_str(), f->error);
        return 1;
    }
    return 0;
}

int16_t dos_fclose(dos_file* f) {
    if (!live(f)) return 1;
    disarm_written(f);
    // A failure of the stream's own was recorded when it happened; one that
    // only the close brings out (the last buffer, or the close itself) is
    // recorded here, as a write.
    const bool failed_before = f->failed;
    bool ok = flush(f) && !f->failed;
    if (close(f->fd) != 0) {
        if (ok) fail_stream(f);
        ok = false;
    }
    if (!ok && !failed_before) record_write_failure(f);
    if (f->dir >= 0) close(f->dir);
    f->used = false;
    return ok ? 0 : 1;
}

namespace host::dosfs {

void close_all_streams(bool remove_written) {
    for (dos_file& f : pool) {
        if (!f.used) continue;
        disarm_written(&f);
        close(f.fd);
        if (remove_written && f.writing && f.dir >= 0) {
            if (unlinkat(f.dir, f.name.c_str(), 0) == 0) {
                own_name_removed(f.dir, f.name, IN_DELETE);
                settle_own_changes();
            } else {
                forget_dir(f.dir);
            }
        }
        if (f.dir >= 0) close(f.dir);
        f.used = false;
    }
}

int unlink_written_streams_now() {
    int removed = 0;
    for (int i = 0; i < MAX_STREAMS; ++i)
        if (written_armed[i] && unlinkat(written_dir[i], written_name[i], 0) == 0) ++removed;
    return removed;
}

}  // namespace host::dosfs
