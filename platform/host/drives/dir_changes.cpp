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
#include "entry_changes.h"
#include "files.h"
#include "machine_time.h"
#include "dos_names.h"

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

using dosname::upper;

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

void remember_moved(const Resolved& from, const std::string& name) {
    struct stat dir;
    // A link that was moved has no permission bits of its own to pass on.
    if (from.followed || !S_ISREG(from.st.st_mode) || fstat(from.dir.fd, &dir) != 0) return;
    if (moved_away.size() >= MAX_MOVED) moved_away.erase(moved_away.begin());
    moved_away.push_back({dir.st_dev, dir.st_ino, name, from.st.st_mode & 07777});
}

// Whether `to` (an existing entry) is another name of the very file that the
// entry of `from` is: a rename by link and unlink that was cut off between
// the two. Not the same entry under two spellings of its name, as a file
// system blind to case finds it: the file must have two links, and in one
// directory the two names must be listed apart.
bool same_file_elsewhere(const Resolved& from, const Resolved& to) {
    struct stat a, b, da, db;
    if (fstatat(from.dir.fd, from.name.c_str(), &a, AT_SYMLINK_NOFOLLOW) != 0 ||
        fstatat(to.dir.fd, to.name.c_str(), &b, AT_SYMLINK_NOFOLLOW) != 0 ||
        fstat(from.dir.fd, &da) != 0 || fstat(to.dir.fd, &db) != 0)
        return false;
    if (a.st_dev != b.st_dev || a.st_ino != b.st_ino || a.st_nlink < 2) return false;
    if (da.st_dev != db.st_dev || da.st_ino != db.st_ino) return true;
    return listed_name(from.dir.fd, from.name) != listed_name(to.dir.fd, to.name);
}

// Completes such a rename: the old name goes, as its unlink would have
// taken it.
int16_t complete(const Resolved& from, const Resolved& to) {
    hold_parent(from);
    hold_parent(to);
    if (unlinkat(from.dir.fd, from.name.c_str(), 0) != 0) {
        forget_dir(from.dir.fd);
        return 1;
    }
    own_name_removed(from.dir.fd, from.name, IN_DELETE);
    settle_own_changes();
    return 0;
}

// Whether `name` (not "") is a host name that the new DOS name of `to` may
// take: the same name in another case, and free in its directory.
bool name_free_for(const Resolved& to, const std::string& name) {
    struct stat st;
    if (name.empty() || to.path.empty() || upper(name) != to.path.back()) return false;
    return fstatat(to.dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

void moved(int from_dir, const std::string& a, int to_dir, const std::string& b) {
    own_name_removed(from_dir, a, IN_MOVED_FROM);
    own_name_added(to_dir, b, IN_MOVED_TO);
}

// The way that renames into a directory take, learnt when its file system
// refused the one before: a directory keeps it for the run, so that its
// later renames do not ask again.
struct DirWay {
    dev_t dev;
    ino_t ino;
    RenameWay way;
};
constexpr size_t MAX_DIR_WAYS = 64;  // the oldest ones are forgotten first
std::vector<DirWay> dir_ways;

RenameWay rename_way_of(int dir) {
    struct stat st;
    if (fstat(dir, &st) == 0)
        for (const DirWay& w : dir_ways)
            if (w.dev == st.st_dev && w.ino == st.st_ino) return w.way;
    return forced_rename_way();
}

void learn_rename_way(int dir, RenameWay way) {
    struct stat st;
    if (fstat(dir, &st) != 0) return;
    for (DirWay& w : dir_ways)
        if (w.dev == st.st_dev && w.ino == st.st_ino) {
            w.way = way;
            return;
        }
    if (dir_ways.size() >= MAX_DIR_WAYS) dir_ways.erase(dir_ways.begin());
    dir_ways.push_back({st.st_dev, st.st_ino, way});
}

// Gives entry a of `from_dir` the name b in `to_dir`, never replacing what is
// there: renameat2 refuses a taken name atomically; where the file system
// lacks it, a hard link (which fails for a taken name) and the unlink of the
// old name do the same. Where links are refused too (exFAT through FUSE), a
// plain rename follows a last check that the name is free: the run holds the
// directory lock, so no other run of the installer takes it in between.
// Either moves a link itself, not what it points to. On failure errno says
// why (EEXIST with DOS_NAME_TAKEN).
int16_t rename_without_replacing(int from_dir, const std::string& a, int to_dir,
                                 const std::string& b) {
    RenameWay way = rename_way_of(to_dir);
    if (way == RenameWay::no_replace) {
        if (renameat2(from_dir, a.c_str(), to_dir, b.c_str(), RENAME_NOREPLACE) == 0) {
            moved(from_dir, a, to_dir, b);
            return 0;
        }
        if (errno == EEXIST) return DOS_NAME_TAKEN;
        if (errno != EINVAL && errno != ENOSYS) return 1;
        way = RenameWay::link;
        learn_rename_way(to_dir, way);
    }
    if (way == RenameWay::link) {
        if (linkat(from_dir, a.c_str(), to_dir, b.c_str(), 0) == 0) {
            own_name_added(to_dir, b, IN_CREATE);
            linked(b);
            // The new name committed before the old one goes: a power cut
            // must not keep the unlink and lose the link.
            Fd dir(openat(to_dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (dir.fd >= 0 && fsync(dir.fd) == 0 && unlinkat(from_dir, a.c_str(), 0) == 0) {
                own_name_removed(from_dir, a, IN_DELETE);
                return 0;
            }
            const int error = errno;
            unlinkat(to_dir, b.c_str(), 0);
            errno = error;
            return 1;
        }
        if (errno == EEXIST) return DOS_NAME_TAKEN;
        if (errno != EPERM && errno != EOPNOTSUPP) return 1;
        learn_rename_way(to_dir, RenameWay::checked);
    }
    struct stat st;
    if (fstatat(to_dir, b.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return DOS_NAME_TAKEN;
    }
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

// Files whose recorded host name a rename has used: the record goes once the
// directory's commit has made the rename last, never before, so that a power
// cut cannot keep the record's removal and lose the rename.
struct SpentRecord {
    dev_t dev;
    ino_t ino;  // the directory
    std::string name;
};
std::vector<SpentRecord> spent_records;

void forget_moved_away() {
    moved_away.clear();
    spent_records.clear();
}

void forget_rename_ways() { dir_ways.clear(); }

bool drop_spent_records(int dir_fd) {
    struct stat dir;
    if (fstat(dir_fd, &dir) != 0) return false;
    bool ok = true;
    for (size_t i = spent_records.size(); i-- > 0;) {
        const SpentRecord& r = spent_records[i];
        if (r.dev != dir.st_dev || r.ino != dir.st_ino) continue;
        Fd file(openat(dir_fd, r.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // A file that is gone or was replaced since keeps nothing to drop.
        if (file.fd >= 0 && record_host_name(file.fd, "") && fsync(file.fd) != 0) ok = false;
        spent_records.erase(spent_records.begin() + static_cast<long>(i));
    }
    return ok;
}

void let_go_of_lock() {
    if (locked_dir_fd >= 0) close(locked_dir_fd);
    locked_dir_fd = -1;
}

}  // namespace host::dosfs

using host::dosfs::Resolved;

namespace {

// The services below; on failure errno says why (files_last_failure).

// Fails with errno `error`.
int16_t fail(int error) {
    errno = error;
    return 1;
}

// Not a regular file: a directory, or something else that DOS cannot open.
int16_t not_a_file(const struct stat& st) { return fail(S_ISDIR(st.st_mode) ? EISDIR : EPERM); }

}  // namespace

namespace host::dosfs {

int16_t rename_entry(const char* from, const char* to) {
    Resolved src, dst;
    if (!dosfs::resolve(from, false, &src)) return 1;
    if (!S_ISREG(src.st.st_mode)) return not_a_file(src.st);
    // Both names on the same drive, as DOS requires.
    if (dosfs::drive_of(from) != dosfs::drive_of(to)) return fail(EXDEV);
    // Any entry of that name takes it, a link too, wherever it points.
    if (!dosfs::resolve_entry(to, &dst)) return 1;
    if (dst.exists) {
        if (!dosfs::same_file_elsewhere(src, dst)) {
            if (dosfs::coming_home(dst) < 0) {
                errno = EEXIST;
                return DOS_NAME_TAKEN;
            }
        } else {
            return dosfs::complete(src, dst);
        }
    }
    // The host name that the file brings for its new DOS name: recorded on
    // the file (by dos_keep_attrs or the rename that moved it away), else
    // remembered by this run, else the name as typed.
    dosfs::Fd file;
    if (!src.followed) {
        // Opened to read or write the record: a file that this process may
        // not read may still be its to write.
        file = dosfs::Fd(dosfs::open_resolved(src, O_RDONLY | O_NONBLOCK));
        if (file.fd < 0 && errno == EACCES)
            file = dosfs::Fd(dosfs::open_resolved(src, O_WRONLY | O_NONBLOCK));
    }
    struct stat opened;
    if (file.fd >= 0 && (fstat(file.fd, &opened) != 0 || opened.st_ino != src.st.st_ino ||
                         opened.st_dev != src.st.st_dev))
        file.reset();  // not the file that was resolved: nothing recorded on it
    const std::string recorded = file.fd >= 0 ? dosfs::recorded_host_name(file.fd) : "";
    const bool takes_record = !dst.exists && dosfs::name_free_for(dst, recorded);
    const int home = dosfs::coming_home(dst);
    if (takes_record) {
        dst.name = recorded;
    } else if (home >= 0) {
        dst.name = dosfs::moved_away[static_cast<size_t>(home)].name;
    }
    // The host name that the file leaves (as its directory lists it) is
    // recorded on it where its DOS name cannot bring it back, committed
    // before the file goes.
    const std::string leaves = dosfs::listed_name(src.dir.fd, src.name);
    if (file.fd >= 0 && !takes_record &&
        dosfs::record_host_name(file.fd, dosfs::name_to_record(from, leaves)) &&
        fsync(file.fd) != 0)
        return 1;
    dosfs::name_checked(to);
    dosfs::hold_parent(src);
    dosfs::hold_parent(dst);
    int16_t status = dosfs::rename_without_replacing(src.dir.fd, src.name, dst.dir.fd, dst.name);
    dosfs::settle_own_changes();
    if (status != 0) {
        dosfs::forget_dir(src.dir.fd);
        dosfs::forget_dir(dst.dir.fd);
        return status;
    }
    struct stat dir;
    if (takes_record && fstat(dst.dir.fd, &dir) == 0)
        dosfs::spent_records.push_back({dir.st_dev, dir.st_ino, dst.name});
    if (home >= 0) {
        dosfs::set_mode(dst.dir.fd, dst.name, dosfs::moved_away[static_cast<size_t>(home)].mode);
        dosfs::moved_away.erase(dosfs::moved_away.begin() + home);
    }
    // A file that came home leaves a name that was never its own to keep:
    // a file later moved there must not take this one's bits.
    if (!takes_record && home < 0) dosfs::remember_moved(src, leaves);
    return 0;
}

int16_t remove_entry(const char* name) {
    Resolved r;
    if (!dosfs::resolve(name, false, &r)) return 1;
    if (!S_ISREG(r.st.st_mode)) return not_a_file(r.st);
    // DOS refuses to remove a read-only file; the host would let root do it.
    if (!(r.st.st_mode & S_IWUSR)) return fail(EACCES);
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

int16_t commit_entries(const char* name) {
    Resolved r;
    if (!host::dosfs::resolve_entry(name, &r)) return 1;
    host::dosfs::hold_parent(r);
    host::dosfs::Fd fd(openat(r.dir.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.fd < 0 || fsync(fd.fd) != 0) return 1;
    return host::dosfs::drop_spent_records(r.dir.fd) ? 0 : 1;
}

}  // namespace host::dosfs

namespace host {

RenameWay files_rename_way_in(const char* dos_dir) {
    Resolved r;
    if (!dos_dir || !dosfs::resolve(dos_dir, false, &r) || !S_ISDIR(r.st.st_mode))
        return RenameWay::no_replace;
    dosfs::Fd dir(dosfs::open_resolved(r, O_PATH | O_DIRECTORY));
    return dir.fd < 0 ? RenameWay::no_replace : dosfs::rename_way_of(dir.fd);
}

}  // namespace host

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
    host::dosfs::note_lock(true);
    host::dosfs::lock_taken(name);
    return 0;
}

// The run's copy is over: the directories it wrote in need not be held, and
// what its renames moved away is settled.
void dos_unlock_dir(void) {
    host::dosfs::note_lock(false);
    host::dosfs::let_go_of_lock();
    host::dosfs::release_held_dirs();
    host::dosfs::forget_moved_away();
}
