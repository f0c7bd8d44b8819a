// The host files behind the streams on a POSIX host (stream_files.h). A
// write stream keeps a descriptor of its file's directory and the file's
// name, so that an unfinished file is removed with unlinkat in that
// directory, wherever it has been moved since; the stop signal's handler
// reads only plain data armed for it.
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
#include "stream_files.h"

namespace host::dosfs {
namespace {

struct StreamFile {
    int fd = -1;
    int dir = -1;      // writing: the directory that holds the file, for removing it unfinished
    std::string name;  // the file's host name there
};

StreamFile files[MAX_STREAMS];

// The directories and names of the write streams, for a signal handler that
// must remove them without touching the pool: plain data, armed once in place.
int written_dir[MAX_STREAMS];
char written_name[MAX_STREAMS][NAME_MAX + 1];
volatile sig_atomic_t written_armed[MAX_STREAMS];

// Starts slot `slot` on `fd`; a file being written keeps a descriptor of the
// directory of `r` for the run and for removing the file unfinished.
bool start_file(int slot, int fd, bool writing, const Resolved& r) {
    StreamFile& f = files[slot];
    f.fd = fd;
    f.dir = -1;
    f.name.clear();
    if (!writing) return true;
    hold_parent(r);
    f.dir = open_file_dir(r, &f.name);
    if (f.name.size() > NAME_MAX) return true;
    written_dir[slot] = f.dir;
    memcpy(written_name[slot], f.name.c_str(), f.name.size() + 1);
    written_armed[slot] = 1;
    return true;
}

}  // namespace

bool open_stream_file(int slot, const char* name, bool writing) {
    Resolved r;
    if (!resolve(name, writing, &r)) return false;
    if (r.exists && !S_ISREG(r.st.st_mode)) return refuse(S_ISDIR(r.st.st_mode) ? EISDIR : EPERM);
    int fd;
    if (writing) {
        // DOS refuses to truncate a read-only file; the host would let root do it.
        if (r.exists && !(r.st.st_mode & S_IWUSR)) return refuse(EACCES);
        // A file-size limit must give a short write (EFBIG), not kill us.
        signal(SIGXFSZ, SIG_IGN);
        fd = open_resolved(r, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd >= 0 && !r.exists) own_name_added(r.dir.fd, r.name, IN_CREATE);
        settle_own_changes();
        if (fd < 0) forget_dir(r.dir.fd);
    } else {
        fd = open_resolved(r, O_RDONLY);
    }
    return fd >= 0 && start_file(slot, fd, writing, r);
}

bool create_stream_file(int slot, const char* name, int16_t* status) {
    Resolved r;
    if (!resolve_entry(name, &r)) return false;
    // Any entry of that name takes it, a link too, wherever it points; the
    // exclusive open settles a name that appears meanwhile.
    if (r.exists) {
        *status = DOS_NAME_TAKEN;
        return refuse(EEXIST);
    }
    signal(SIGXFSZ, SIG_IGN);
    int fd = open_resolved(r, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        if (errno == EEXIST) *status = DOS_NAME_TAKEN;
        forget_dir(r.dir.fd);
        return false;
    }
    own_name_added(r.dir.fd, r.name, IN_CREATE);
    settle_own_changes();
    return start_file(slot, fd, true, r);
}

size_t write_stream_file(int slot, const unsigned char* p, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = write(files[slot].fd, p + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) errno = ENOSPC;  // taken short without a word
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

long read_stream_file(int slot, unsigned char* p, size_t n) {
    for (;;) {
        const ssize_t r = read(files[slot].fd, p, n);
        if (r >= 0 || errno != EINTR) return static_cast<long>(r);
    }
}

bool seek_stream_file(int slot, uint32_t offset) {
    return lseek(files[slot].fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool commit_stream_file(int slot) { return fsync(files[slot].fd) == 0; }

void stop_guarding(int slot) { written_armed[slot] = 0; }

bool close_stream_file(int slot, bool remove) {
    StreamFile& f = files[slot];
    bool ok = close(f.fd) == 0;
    const int error = errno;
    if (remove && f.dir >= 0) {
        if (unlinkat(f.dir, f.name.c_str(), 0) == 0) {
            own_name_removed(f.dir, f.name, IN_DELETE);
            settle_own_changes();
        } else {
            forget_dir(f.dir);
        }
    }
    if (f.dir >= 0) close(f.dir);
    f = StreamFile();
    errno = error;
    return ok;
}

int unlink_written_streams_now() {
    int removed = 0;
    for (int i = 0; i < MAX_STREAMS; ++i)
        if (written_armed[i] && unlinkat(written_dir[i], written_name[i], 0) == 0) ++removed;
    return removed;
}

}  // namespace host::dosfs
