// The changes of directory entries: rename, remove, the commit of a directory
// and the lock of one. Each acts on the entry in the directory that name
// resolution holds open, never by a path.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos_resolve.h"
#include "files.h"
#include "machine_time.h"

namespace host::dosfs {
namespace {

int locked_dir_fd = -1;  // the directory that dos_lock_dir holds

// A file that a rename of this run moved away from its directory: when a
// later rename gives that directory a file of the same DOS name, while the
// old host name is free, the file takes the old host name (its case) and
// permission bits. So a replaced file keeps both, and a file put back where
// it was comes home as it was.
struct MovedAway {
    dev_t dev;
    ino_t ino;  // the directory
    std::string name;
    mode_t mode;
};
constexpr size_t MAX_MOVED = 256;  // the oldest ones are forgotten first
std::vector<MovedAway> moved_away;

std::string upper(const std::string& s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return u;
}

// The remembered entry that a rename to `to` brings home, or -1.
int coming_home(const Resolved& to) {
    struct stat dir, st;
    if (to.path.empty() || fstat(to.dir.fd, &dir) != 0) return -1;
    const std::string wanted = to.path.back();
    for (size_t i = moved_away.size(); i-- > 0;) {
        const MovedAway& m = moved_away[i];
        if (m.dev != dir.st_dev || m.ino != dir.st_ino || upper(m.name) != wanted) continue;
        if (fstatat(to.dir.fd, m.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return static_cast<int>(i);
    }
    return -1;
}

void remember_moved(const Resolved& from) {
    struct stat dir;
    // A link that was moved has no permission bits of its own to pass on.
    if (from.followed || !S_ISREG(from.st.st_mode) || fstat(from.dir.fd, &dir) != 0) return;
    if (moved_away.size() >= MAX_MOVED) moved_away.erase(moved_away.begin());
    moved_away.push_back({dir.st_dev, dir.st_ino, from.name, from.st.st_mode & 07777});
}

void moved(int from_dir, const std::string& a, int to_dir, const std::string& b) {
    own_name_removed(from_dir, a, IN_MOVED_FROM);
    own_name_added(to_dir, b, IN_MOVED_TO);
}

// Gives entry a of `from_dir` the name b in `to_dir`, never replacing what is
// there: renameat2 refuses a taken name atomically; where the file system
// lacks it, a hard link (which fails for a taken name) and the unlink of the
// old name do the same. Where links are refused too (exFAT through FUSE), a
// plain rename follows a last check that the name is free: the run holds the
// directory lock, so no other run of the installer takes it in between.
// Either moves a link itself, not what it points to.
int16_t place(int from_dir, const std::string& a, int to_dir, const std::string& b) {
    RenameWay way = rename_way();
    if (way == RenameWay::no_replace) {
        if (renameat2(from_dir, a.c_str(), to_dir, b.c_str(), RENAME_NOREPLACE) == 0) {
            moved(from_dir, a, to_dir, b);
            return 0;
        }
        if (errno == EEXIST) return DOS_NAME_TAKEN;
        if (errno != EINVAL && errno != ENOSYS) return 1;
        way = RenameWay::link;
    }
    if (way == RenameWay::link) {
        if (linkat(from_dir, a.c_str(), to_dir, b.c_str(), 0) == 0) {
            own_name_added(to_dir, b, IN_CREATE);
            if (unlinkat(from_dir, a.c_str(), 0) == 0) {
                own_name_removed(from_dir, a, IN_DELETE);
                return 0;
            }
            unlinkat(to_dir, b.c_str(), 0);
            return 1;
        }
        if (errno == EEXIST) return DOS_NAME_TAKEN;
        if (errno != EPERM && errno != EOPNOTSUPP) return 1;
    }
    struct stat st;
    if (fstatat(to_dir, b.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return DOS_NAME_TAKEN;
    if (errno != ENOENT) return 1;
    if (renameat(from_dir, a.c_str(), to_dir, b.c_str()) != 0) return 1;
    moved(from_dir, a, to_dir, b);
    return 0;
}

// Gives the placed file `name` in `dir` the permission bits `mode`.
void set_mode(int dir, const std::string& name, mode_t mode) {
    int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    fchmod(fd, mode);
    close(fd);
}

}  // namespace

void forget_moved_away() { moved_away.clear(); }

void let_go_of_lock() {
    if (locked_dir_fd >= 0) close(locked_dir_fd);
    locked_dir_fd = -1;
}

}  // namespace host::dosfs

using host::dosfs::Resolved;

int16_t dos_rename(const char* from, const char* to) {
    namespace dosfs = host::dosfs;
    Resolved src, dst;
    if (!from || !to) return 1;
    if (!dosfs::fault_allows(host::FileOp::rename, from)) return 1;
    if (!dosfs::rename_allowed(from, to)) return 1;
    if (!dosfs::resolve(from, false, &src) || !S_ISREG(src.st.st_mode)) return 1;
    // Both names on the same drive, as DOS requires.
    if (dosfs::drive_of(from) != dosfs::drive_of(to)) return 1;
    // Any entry of that name takes it, a link too, wherever it points.
    if (!dosfs::resolve_entry(to, &dst)) return 1;
    const int home = dosfs::coming_home(dst);
    if (home >= 0) {
        dst.name = dosfs::moved_away[static_cast<size_t>(home)].name;
    } else if (dst.exists) {
        return DOS_NAME_TAKEN;
    }
    dosfs::name_checked(to);
    dosfs::hold_parent(src);
    dosfs::hold_parent(dst);
    int16_t status = dosfs::place(src.dir.fd, src.name, dst.dir.fd, dst.name);
    dosfs::settle_own_changes();
    if (status != 0) {
        dosfs::forget_dir(src.dir.fd);
        dosfs::forget_dir(dst.dir.fd);
        return status;
    }
    if (home >= 0) {
        dosfs::set_mode(dst.dir.fd, dst.name, dosfs::moved_away[static_cast<size_t>(home)].mode);
        dosfs::moved_away.erase(dosfs::moved_away.begin() + home);
    }
    dosfs::remember_moved(src);
    return 0;
}

int16_t dos_remove(const char* name) {
    namespace dosfs = host::dosfs;
    Resolved r;
    if (!name) return 1;
    if (!dosfs::fault_allows(host::FileOp::remove, name)) return 1;
    if (!dosfs::remove_allowed(name)) return 1;
    if (!dosfs::resolve(name, false, &r)) return 1;
    if (!S_ISREG(r.st.st_mode) || !(r.st.st_mode & S_IWUSR)) return 1;
    dosfs::hold_parent(r);
    // The directory entry goes: a link, not the file it points to.
    if (unlinkat(r.dir.fd, r.name.c_str(), 0) != 0) {
        dosfs::forget_dir(r.dir.fd);
        return 1;
    }
    dosfs::own_name_removed(r.dir.fd, r.name, IN_DELETE);
    dosfs::settle_own_changes();
    return 0;
}

int16_t dos_commit_dir(const char* name) {
    host::note_call(host::PlatformCall::disk_io);
    Resolved r;
    if (!host::dosfs::fault_allows(host::FileOp::commit_dir, name)) return 1;
    if (!name || !host::dosfs::resolve_entry(name, &r)) return 1;
    host::dosfs::hold_parent(r);
    int fd = openat(r.dir.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 1;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok ? 0 : 1;
}

// An advisory lock on the directory, held by an open descriptor of it: other
// runs of the installer wait in their flock until this one lets go or ends.
// The directory is held for the run as well, so that the run goes on in it
// whatever happens to its name.
int16_t dos_lock_dir(const char* name) {
    host::note_call(host::PlatformCall::disk_io);
    host::dosfs::let_go_of_lock();
    Resolved r;
    if (!host::dosfs::resolve(name, false, &r) || !S_ISDIR(r.st.st_mode)) return 1;
    int fd = host::dosfs::open_resolved(r, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return 1;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd);
            return 1;
        }
    }
    // Held by a descriptor of its own: the lock goes with the last descriptor
    // of the one that took it.
    int held = openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (held >= 0) {
        host::dosfs::hold_itself(r, held);
        close(held);
    }
    host::dosfs::locked_dir_fd = fd;
    // What the lock now keeps from other runs is looked at; a hook that ends
    // the run lets the directory go first.
    try {
        host::dosfs::lock_taken(name);
    } catch (...) {
        dos_unlock_dir();
        throw;
    }
    return 0;
}

// The run's copy is over: the directories it wrote in need not be held, and
// what its renames moved away is settled.
void dos_unlock_dir(void) {
    host::dosfs::let_go_of_lock();
    host::dosfs::release_held_dirs();
    host::dosfs::forget_moved_away();
}
