// Loaded into a run of the launcher (LD_PRELOAD), this records every change
// that the run makes to the files below one folder, as the host sees it: a
// file created, data written, a file or a directory committed, a rename, a
// link, an unlink and a change of a file's permissions, owner or extended
// attributes. The crash
// test replays the record in its models of what a power cut keeps.
//
// CRASH_TRACE_ROOT names the folder (an absolute, resolved path);
// CRASH_TRACE_LOG the record, one change a line, with the bytes written in
// CRASH_TRACE_LOG.data. CRASH_FAIL_RENAME_TO=NAME makes the first rename or
// link onto a name NAME fail (EIO), as a refusing file system would.
// A change of a kind that the models do not know is recorded as "X what".
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace {

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using write_fn = ssize_t (*)(int, const void*, size_t);
using open_fn = int (*)(const char*, int, ...);

struct Recorder {
    bool on = false;
    std::string root;
    int log = -1, data = -1;
    off_t data_at = 0;
    bool failed_rename = false;
    const char* fail_to = nullptr;
    bool busy = false;  // inside a recording, whose own calls are not recorded
};

Recorder& rec() {
    static Recorder r;
    static bool ready = false;
    if (!ready) {
        ready = true;
        const char* root = getenv("CRASH_TRACE_ROOT");
        const char* log = getenv("CRASH_TRACE_LOG");
        r.fail_to = getenv("CRASH_FAIL_RENAME_TO");
        if (root && log) {
            auto o = real<open_fn>("open");
            r.root = root;
            r.log = o(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            r.data = o((std::string(log) + ".data").c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            r.on = r.log >= 0 && r.data >= 0;
        }
    }
    return r;
}

void emit(const std::string& line) {
    Recorder& r = rec();
    std::string l = line + "\n";
    real<write_fn>("write")(r.log, l.data(), l.size());
}

// The folder that descriptor `fd` (or the current directory) names, "" when
// none.
std::string fd_path(int fd) {
    char buf[PATH_MAX];
    if (fd == AT_FDCWD) return getcwd(buf, sizeof buf) ? buf : "";
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return "";
    return std::string(buf, static_cast<size_t>(n));
}

// The path below the root, or false when `full` lies outside it.
bool below_root(const std::string& full, std::string* rel) {
    const std::string& root = rec().root;
    if (full == root) {
        *rel = ".";
        return true;
    }
    if (full.compare(0, root.size() + 1, root + "/") != 0) return false;
    *rel = full.substr(root.size() + 1);
    return true;
}

// Splits `dirfd`/`name` into its folder below the root and its last component.
bool entry_of(int dirfd, const char* name, std::string* dir, std::string* last) {
    std::string full = name[0] == '/' ? std::string(name) : fd_path(dirfd) + "/" + name;
    size_t slash = full.rfind('/');
    *last = full.substr(slash + 1);
    return below_root(slash == 0 ? "/" : full.substr(0, slash), dir);
}

std::string key(const struct stat& st) {
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::string meta(const struct stat& st) {
    char b[64];
    snprintf(b, sizeof b, "%o\t%u\t%u", st.st_mode & 07777, st.st_uid, st.st_gid);
    return b;
}

// Whether descriptor `fd` names a file or folder below the root; fills *st
// and *rel.
bool fd_below_root(int fd, struct stat* st, std::string* rel) {
    return fstat(fd, st) == 0 && below_root(fd_path(fd), rel);
}

struct Guard {
    bool active;
    Guard() : active(rec().on && !rec().busy) {
        if (active) rec().busy = true;
    }
    ~Guard() {
        if (active) rec().busy = false;
    }
};

void after_open(int fd, int flags, bool existed) {
    Guard g;
    if (!g.active || fd < 0 || !(flags & (O_CREAT | O_TRUNC))) return;
    struct stat st;
    std::string rel;
    if (!fd_below_root(fd, &st, &rel) || !S_ISREG(st.st_mode)) return;
    if (!existed) {
        // The new file's own path says which folder it went to.
        size_t slash = rel.rfind('/');
        std::string dir = slash == std::string::npos ? "." : rel.substr(0, slash);
        emit("C\t" + dir + "\t" + rel.substr(slash + 1) + "\t" + key(st) + "\t" + meta(st));
    } else if (flags & O_TRUNC) {
        emit("T\t" + key(st) + "\t0");
    }
}

bool exists_at(int dirfd, const char* name) {
    struct stat st;
    return fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void after_write(int fd, off_t at, const void* buf, ssize_t n) {
    Guard g;
    if (!g.active || n <= 0) return;
    struct stat st;
    std::string rel;
    if (!fd_below_root(fd, &st, &rel) || !S_ISREG(st.st_mode)) return;
    Recorder& r = rec();
    real<write_fn>("write")(r.data, buf, static_cast<size_t>(n));
    emit("W\t" + key(st) + "\t" + std::to_string(at) + "\t" + std::to_string(n) + "\t" +
         std::to_string(r.data_at));
    r.data_at += n;
}

void after_meta_fd(int fd) {
    Guard g;
    struct stat st;
    std::string rel;
    if (g.active && fd_below_root(fd, &st, &rel) && S_ISREG(st.st_mode))
        emit("M\t" + key(st) + "\t" + meta(st));
}

void after_meta_at(int dirfd, const char* name, int flags) {
    Guard g;
    struct stat st;
    std::string dir, last;
    if (g.active && entry_of(dirfd, name, &dir, &last) &&
        fstatat(dirfd, name, &st, flags & AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        emit("M\t" + key(st) + "\t" + meta(st));
}

// An extended attribute set to `value` (null: removed) on the file of
// `st`, in hex.
void record_xattr(const struct stat& st, const char* attr, const void* value, size_t size) {
    std::string line = "A\t" + key(st) + "\t" + attr + "\t";
    if (!value) {
        line += "-";
    } else {
        static const char digits[] = "0123456789abcdef";
        const unsigned char* v = static_cast<const unsigned char*>(value);
        line += "=";
        for (size_t i = 0; i < size; ++i) {
            line += digits[v[i] >> 4];
            line += digits[v[i] & 15];
        }
    }
    emit(line);
}

void after_xattr_fd(int fd, const char* attr, const void* value, size_t size) {
    Guard g;
    struct stat st;
    std::string rel;
    if (g.active && fd_below_root(fd, &st, &rel) && S_ISREG(st.st_mode))
        record_xattr(st, attr, value, size);
}

// A path, perhaps /proc/self/fd/N, as the drives layer reaches a file by
// its descriptor.
void after_xattr_path(const char* path, const char* attr, const void* value, size_t size) {
    Guard g;
    if (!g.active) return;
    char buf[PATH_MAX];
    struct stat st;
    std::string rel;
    if (!realpath(path, buf) || !below_root(buf, &rel) || stat(path, &st) != 0 ||
        !S_ISREG(st.st_mode))
        return;
    record_xattr(st, attr, value, size);
}

// Whether a rename or link onto `to` is to fail, as asked.
bool refuse_onto(const char* to) {
    Recorder& r = rec();
    if (!r.fail_to || r.failed_rename) return false;
    const char* slash = strrchr(to, '/');
    if (strcmp(slash ? slash + 1 : to, r.fail_to) != 0) return false;
    r.failed_rename = true;
    errno = EIO;
    return true;
}

// The inode that `dirfd`/`name` names before a change of its name.
bool stat_at(int dirfd, const char* name, struct stat* st) {
    return fstatat(dirfd, name, st, AT_SYMLINK_NOFOLLOW) == 0;
}

void record_move(char op, int fd1, const char* a, int fd2, const char* b, const struct stat& st,
                 bool noreplace) {
    Guard g;
    std::string d1, n1, d2, n2;
    if (!g.active || !entry_of(fd1, a, &d1, &n1) || !entry_of(fd2, b, &d2, &n2)) return;
    std::string line =
        std::string(1, op) + "\t" + d1 + "\t" + n1 + "\t" + d2 + "\t" + n2 + "\t" + key(st);
    if (op == 'R') line += noreplace ? "\t1" : "\t0";
    emit(line);
}

void unknown(int dirfd, const char* name, const char* what) {
    Guard g;
    std::string dir, last;
    if (g.active && entry_of(dirfd, name, &dir, &last)) emit(std::string("X\t") + what);
}

int mode_arg(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, int) : 0;
}

}  // namespace

extern "C" {

int openat(int dirfd, const char* name, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int mode = mode_arg(flags, ap);
    va_end(ap);
    bool existed = (flags & O_CREAT) && exists_at(dirfd, name);
    int fd = real<int (*)(int, const char*, int, ...)>("openat")(dirfd, name, flags, mode);
    after_open(fd, flags, existed);
    return fd;
}

int open(const char* name, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int mode = mode_arg(flags, ap);
    va_end(ap);
    bool existed = (flags & O_CREAT) && exists_at(AT_FDCWD, name);
    int fd = real<open_fn>("open")(name, flags, mode);
    after_open(fd, flags, existed);
    return fd;
}

long syscall(long nr, ...) {
    va_list ap;
    va_start(ap, nr);
    long a[6];
    for (long& x : a) x = va_arg(ap, long);
    va_end(ap);
    if (nr != SYS_openat2)
        return real<long (*)(long, ...)>("syscall")(nr, a[0], a[1], a[2], a[3], a[4], a[5]);
    const int dirfd = static_cast<int>(a[0]);
    const char* name = reinterpret_cast<const char*>(a[1]);
    const open_how* how = reinterpret_cast<const open_how*>(a[2]);
    const int flags = static_cast<int>(how->flags);
    bool existed = (flags & O_CREAT) && exists_at(dirfd, name);
    long fd = real<long (*)(long, ...)>("syscall")(nr, a[0], a[1], a[2], a[3], a[4], a[5]);
    after_open(static_cast<int>(fd), flags, existed);
    return fd;
}

ssize_t write(int fd, const void* buf, size_t n) {
    off_t at = rec().on && !rec().busy ? lseek(fd, 0, SEEK_CUR) : 0;
    ssize_t r = real<write_fn>("write")(fd, buf, n);
    if (at >= 0) after_write(fd, at, buf, r);
    return r;
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    ssize_t r = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, buf, n, at);
    after_write(fd, at, buf, r);
    return r;
}

int ftruncate(int fd, off_t len) {
    int r = real<int (*)(int, off_t)>("ftruncate")(fd, len);
    Guard g;
    struct stat st;
    std::string rel;
    if (r == 0 && g.active && fd_below_root(fd, &st, &rel) && S_ISREG(st.st_mode))
        emit("T\t" + key(st) + "\t" + std::to_string(len));
    return r;
}

static int commit(int fd, const char* name) {
    int r = real<int (*)(int)>(name)(fd);
    Guard g;
    struct stat st;
    std::string rel;
    if (r != 0 || !g.active || !fd_below_root(fd, &st, &rel)) return r;
    if (S_ISDIR(st.st_mode)) emit("D\t" + rel);
    // fdatasync commits a file's data and length, not its mode or owner.
    if (S_ISREG(st.st_mode)) emit((strcmp(name, "fsync") == 0 ? "F\t" : "S\t") + key(st));
    return r;
}

int fsync(int fd) { return commit(fd, "fsync"); }
int fdatasync(int fd) { return commit(fd, "fdatasync"); }

int renameat2(int fd1, const char* a, int fd2, const char* b, unsigned flags) {
    if (refuse_onto(b)) return -1;
    struct stat st;
    bool known = stat_at(fd1, a, &st);
    int r = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fd1, a, fd2, b,
                                                                                     flags);
    if (r == 0 && known) record_move('R', fd1, a, fd2, b, st, flags & RENAME_NOREPLACE);
    return r;
}

int renameat(int fd1, const char* a, int fd2, const char* b) {
    if (refuse_onto(b)) return -1;
    struct stat st;
    bool known = stat_at(fd1, a, &st);
    int r = real<int (*)(int, const char*, int, const char*)>("renameat")(fd1, a, fd2, b);
    if (r == 0 && known) record_move('R', fd1, a, fd2, b, st, false);
    return r;
}

int rename(const char* a, const char* b) { return renameat(AT_FDCWD, a, AT_FDCWD, b); }

int linkat(int fd1, const char* a, int fd2, const char* b, int flags) {
    if (refuse_onto(b)) return -1;
    struct stat st;
    bool known = stat_at(fd1, a, &st);
    int r = real<int (*)(int, const char*, int, const char*, int)>("linkat")(fd1, a, fd2, b, flags);
    if (r == 0 && known) record_move('L', fd1, a, fd2, b, st, false);
    return r;
}

int link(const char* a, const char* b) { return linkat(AT_FDCWD, a, AT_FDCWD, b, 0); }

int unlinkat(int dirfd, const char* name, int flags) {
    struct stat st;
    bool known = stat_at(dirfd, name, &st);
    int r = real<int (*)(int, const char*, int)>("unlinkat")(dirfd, name, flags);
    Guard g;
    std::string dir, last;
    if (r == 0 && known && g.active && entry_of(dirfd, name, &dir, &last))
        emit(flags & AT_REMOVEDIR ? "X\trmdir" : "U\t" + dir + "\t" + last + "\t" + key(st));
    return r;
}

int unlink(const char* name) { return unlinkat(AT_FDCWD, name, 0); }

int fchmod(int fd, mode_t mode) {
    int r = real<int (*)(int, mode_t)>("fchmod")(fd, mode);
    if (r == 0) after_meta_fd(fd);
    return r;
}

int fchown(int fd, uid_t uid, gid_t gid) {
    int r = real<int (*)(int, uid_t, gid_t)>("fchown")(fd, uid, gid);
    if (r == 0) after_meta_fd(fd);
    return r;
}

int fchmodat(int dirfd, const char* name, mode_t mode, int flags) {
    int r = real<int (*)(int, const char*, mode_t, int)>("fchmodat")(dirfd, name, mode, flags);
    if (r == 0) after_meta_at(dirfd, name, flags);
    return r;
}

int fchownat(int dirfd, const char* name, uid_t uid, gid_t gid, int flags) {
    int r = real<int (*)(int, const char*, uid_t, gid_t, int)>("fchownat")(dirfd, name, uid, gid,
                                                                           flags);
    if (r == 0) after_meta_at(dirfd, name, flags);
    return r;
}

int chmod(const char* name, mode_t mode) { return fchmodat(AT_FDCWD, name, mode, 0); }
int chown(const char* name, uid_t uid, gid_t gid) { return fchownat(AT_FDCWD, name, uid, gid, 0); }
int lchown(const char* name, uid_t uid, gid_t gid) {
    return fchownat(AT_FDCWD, name, uid, gid, AT_SYMLINK_NOFOLLOW);
}

int fsetxattr(int fd, const char* attr, const void* value, size_t size, int flags) {
    int r = real<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr")(fd, attr, value,
                                                                                   size, flags);
    if (r == 0) after_xattr_fd(fd, attr, value, size);
    return r;
}

int fremovexattr(int fd, const char* attr) {
    int r = real<int (*)(int, const char*)>("fremovexattr")(fd, attr);
    if (r == 0) after_xattr_fd(fd, attr, nullptr, 0);
    return r;
}

int setxattr(const char* path, const char* attr, const void* value, size_t size, int flags) {
    int r = real<int (*)(const char*, const char*, const void*, size_t, int)>("setxattr")(
        path, attr, value, size, flags);
    if (r == 0) after_xattr_path(path, attr, value, size);
    return r;
}

int removexattr(const char* path, const char* attr) {
    int r = real<int (*)(const char*, const char*)>("removexattr")(path, attr);
    if (r == 0) after_xattr_path(path, attr, nullptr, 0);
    return r;
}

int lsetxattr(const char* path, const char* attr, const void* value, size_t size, int flags) {
    int r = real<int (*)(const char*, const char*, const void*, size_t, int)>("lsetxattr")(
        path, attr, value, size, flags);
    if (r == 0) unknown(AT_FDCWD, path, "lsetxattr");
    return r;
}

int mkdirat(int dirfd, const char* name, mode_t mode) {
    int r = real<int (*)(int, const char*, mode_t)>("mkdirat")(dirfd, name, mode);
    if (r == 0) unknown(dirfd, name, "mkdir");
    return r;
}

int mkdir(const char* name, mode_t mode) { return mkdirat(AT_FDCWD, name, mode); }

int symlinkat(const char* target, int dirfd, const char* name) {
    int r = real<int (*)(const char*, int, const char*)>("symlinkat")(target, dirfd, name);
    if (r == 0) unknown(dirfd, name, "symlink");
    return r;
}

}  // extern "C"
