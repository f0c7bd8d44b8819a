// How a DOS name becomes a directory entry on the host: component by
// component from the drive's held folder (or the nearest held directory on
// the way), each directory opened from the one before without following a
// link, so that no path is ever handed to the kernel whole and a name that
// runs deeper than PATH_MAX still resolves.
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "dos_names.h"
#include "dos_resolve.h"

namespace host::dosfs {
namespace {

std::string join(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
}

std::string host_path(int d, const std::string& rel) {
    const std::string& root = drive_root_path(d);
    if (rel.empty()) return root;
    return root == "/" ? "/" + rel : root + "/" + rel;
}

// Opens `rel` beneath the drive's folder: links on the way are followed only
// while they stay inside it (RESOLVE_BENEATH).
int open_beneath(int d, const std::string& rel, int flags, mode_t mode = 0) {
    open_how how = {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH;
    const char* path = rel.empty() ? "." : rel.c_str();
    int fd = static_cast<int>(syscall(SYS_openat2, drive_root_fd(d), path, &how, sizeof how));
    // Kernels before 5.6 have no openat2: the path as it stands.
    if (fd < 0 && errno == ENOSYS) fd = openat(drive_root_fd(d), path, flags | O_CLOEXEC, mode);
    return fd;
}

// Where the link `name` in directory `dir` (at `rel` beneath the drive's
// folder) points, as a path beneath the folder with "." and ".." worked out;
// false when it points out of the folder. The open that follows it walks
// beneath the folder all the same.
bool link_beneath(int d, int dir, const std::string& name, const std::string& rel,
                  std::string* out) {
    char buf[PATH_MAX];
    ssize_t n = readlinkat(dir, name.c_str(), buf, sizeof buf);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof buf)) return false;
    std::string target(buf, static_cast<size_t>(n)), base = rel;
    if (target[0] == '/') {
        const std::string& root = drive_root_path(d);
        const std::string prefix = root == "/" ? "/" : root + "/";
        if (target == root) {
            target.clear();
        } else if (target.compare(0, prefix.size(), prefix) == 0) {
            target = target.substr(prefix.size());
        } else {
            return false;
        }
        base.clear();
    }
    std::vector<std::string> parts;
    const std::string whole = join(base, target);
    for (size_t at = 0; at <= whole.size();) {
        size_t end = whole.find('/', at);
        if (end == std::string::npos) end = whole.size();
        const std::string part = whole.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part != "..") {
            parts.push_back(part);
        } else if (parts.empty()) {
            return false;  // above the drive's folder
        } else {
            parts.pop_back();
        }
    }
    out->clear();
    for (const std::string& p : parts) *out = join(*out, p);
    return true;
}

// The name of the drive's folder itself.
bool resolve_folder(int d, Resolved* out) {
    out->dir = Fd(fcntl(drive_root_fd(d), F_DUPFD_CLOEXEC, 0));
    out->dir_key.clear();
    out->dir_rel.clear();
    out->name = ".";
    out->exists = true;
    out->host = host_path(d, "");
    return out->dir.fd >= 0 && fstat(out->dir.fd, &out->st) == 0;
}

// Where the walk to the last of the n components of `path` starts: the
// nearest held directory on the way, or else the drive's folder. Returns the
// index of the first component to look up below it, and the directory with
// its `rel`.
size_t walk_start(int d, const std::vector<std::string>& path, Fd* dir, std::string* rel) {
    for (size_t k = path.size() - 1; k > 0; --k) {
        int fd = held_dir(d, key_of(path, k), rel);
        if (fd >= 0) {
            *dir = Fd(fd);
            return k;
        }
    }
    *dir = Fd(fcntl(drive_root_fd(d), F_DUPFD_CLOEXEC, 0));
    rel->clear();
    return 0;
}

// The last component, an existing entry `found` (lstat `st`) of `out->dir`,
// at `rel` beneath the drive's folder; with `follow_last`, a link is followed
// to its target, which must lie inside the folder.
bool resolve_existing_last(int d, const std::string& found, const struct stat& st,
                           const std::string& rel, bool follow_last, Resolved* out) {
    out->name = found;
    out->exists = true;
    out->st = st;
    out->host = host_path(d, join(rel, found));
    if (!follow_last || !S_ISLNK(st.st_mode)) return true;
    if (!link_beneath(d, out->dir.fd, found, rel, &out->link)) return refuse(EXDEV);
    out->followed = true;
    Fd target(open_beneath(d, out->link, O_PATH));
    if (target.fd < 0 || fstat(target.fd, &out->st) != 0) return false;
    out->host = host_path(d, out->link);
    return true;
}

// Steps from `dir` into its entry `found` (lstat `st`), a directory or a link
// to one inside the drive's folder; `rel` follows.
bool step_into(int d, const std::string& found, const struct stat& st, Fd* dir, struct stat* dir_st,
               std::string* rel) {
    Fd next;
    if (S_ISLNK(st.st_mode)) {
        std::string to;
        if (!link_beneath(d, dir->fd, found, *rel, &to)) return refuse(EXDEV);
        next = Fd(open_beneath(d, to, O_PATH | O_DIRECTORY));
        *rel = to;
    } else if (S_ISDIR(st.st_mode)) {
        next = Fd(openat(dir->fd, found.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        *rel = join(*rel, found);
    } else {
        return refuse(ENOTDIR);
    }
    if (next.fd < 0 || fstat(next.fd, dir_st) != 0) return false;
    *dir = std::move(next);
    return true;
}

// On failure errno says why, as files_last_failure documents.
bool resolve_name(const char* dos_name, bool allow_new, bool follow_last, Resolved* out) {
    if (!dos_name) return refuse(EINVAL);
    int d;
    std::vector<std::string> typed;
    if (!parse_dos_name(dos_name, &d, &typed)) return false;
    out->drive = d;
    out->path.clear();
    for (const std::string& c : typed) out->path.push_back(dosname::upper(c));
    out->link.clear();
    out->followed = false;
    const size_t n = typed.size();
    if (n == 0) return resolve_folder(d, out);

    std::string rel;
    Fd dir;
    struct stat dir_st;
    size_t i = walk_start(d, out->path, &dir, &rel);
    if (dir.fd < 0 || fstat(dir.fd, &dir_st) != 0) return false;
    take_changes();
    for (;; ++i) {
        const std::string& comp = typed[i];
        const bool last = i + 1 == n;
        std::string found;
        struct stat st;
        // Only a name that DOS can hold finds anything, or is made: DOS
        // refuses the others before it looks (the DOS build finds no `A=B`
        // where the host holds `a=b`). Host names beyond 8.3 are reached by
        // their aliases.
        if (!dosname::is_valid_83(comp)) return refuse(EINVAL);
        Lookup step = find_entry(dir.fd, dir_st, comp, &found, &st);
        if (step == Lookup::no_directory) return false;  // errno from its open
        if (!last) {
            if (step == Lookup::absent) return refuse(ENOENT);
            if (!step_into(d, found, st, &dir, &dir_st, &rel)) return false;
            continue;
        }
        out->dir_key = key_of(out->path, n - 1);
        out->dir_rel = rel;
        out->dir = std::move(dir);
        if (step == Lookup::found)
            return resolve_existing_last(d, found, st, rel, follow_last, out);
        if (!allow_new) return refuse(ENOENT);
        out->name = comp;
        out->exists = false;
        out->host = host_path(d, join(rel, comp));
        return true;
    }
}

}  // namespace

bool resolve(const char* dos_name, bool allow_new, Resolved* out) {
    return resolve_name(dos_name, allow_new, true, out);
}

bool resolve_entry(const char* dos_name, Resolved* out) {
    return resolve_name(dos_name, true, false, out);
}

bool resolve_directory(const char* dos_name, std::vector<std::string>* path) {
    Resolved r;
    if (!resolve(dos_name, false, &r) || !S_ISDIR(r.st.st_mode)) return false;
    *path = r.path;
    return true;
}

int open_resolved(const Resolved& r, int flags, mode_t mode) {
    about_to_open(r.host);
    if (r.followed) return open_beneath(r.drive, r.link, flags, mode);
    return openat(r.dir.fd, r.name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
}

int open_file_dir(const Resolved& r, std::string* name) {
    if (!r.followed) {
        *name = r.name;
        return fcntl(r.dir.fd, F_DUPFD_CLOEXEC, 0);
    }
    const size_t slash = r.link.rfind('/');
    *name = slash == std::string::npos ? r.link : r.link.substr(slash + 1);
    return open_beneath(r.drive, slash == std::string::npos ? "" : r.link.substr(0, slash),
                        O_PATH | O_DIRECTORY);
}

void hold_parent(const Resolved& r) { hold_dir(r.drive, r.dir_key, r.dir.fd, r.dir_rel); }

void hold_itself(const Resolved& r, int fd) {
    if (r.name == ".") return;  // the drive's folder is held already
    const std::string rel = r.followed ? r.link : join(r.dir_rel, r.name);
    hold_dir(r.drive, key_of(r.path, r.path.size()), fd, rel);
}

}  // namespace host::dosfs

std::string host::drives_host_path(const char* dos_name) {
    dosfs::Resolved r;
    return dosfs::resolve(dos_name, true, &r) ? r.host : std::string();
}
