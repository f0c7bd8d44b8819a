// DOS drives mapped onto host folders: name resolution, attributes, rename,
// remove and read-only handles. The buffered streams are in dos_streams.cpp.
#include "dos_fs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "dos_names.h"
#include "dos_resolve.h"
#include "files.h"
#include "machine_time.h"

namespace host {
namespace {

struct Drive {
    bool mapped = false;
    std::string root;  // real path of the mapped folder
    std::string cwd;   // real path of the drive's current directory
};

std::array<Drive, 26> drives;
int current_drive = 2;  // C:

constexpr size_t ATTR_LOG_LIMIT = 1024;
std::vector<std::string> attr_log;
std::function<void(uint32_t)> write_hook;
uint32_t writes_since_hook = 0;
std::function<bool(uint32_t, const std::string&, const std::string&)> rename_hook;
uint32_t renames_since_hook = 0;
std::function<bool(uint32_t, const std::string&)> remove_hook;
uint32_t removes_since_hook = 0;
std::function<bool(uint32_t, FileOp, const std::string&)> fault_hook;
uint32_t changes_since_fault_hook = 0;
int locked_dir_fd = -1;  // the directory that dos_lock_dir holds

// Read-only handles of dos_open. DOS hands out 5 as the first free handle.
constexpr int FIRST_HANDLE = 5;
std::array<int, 8> handle_fds = {-1, -1, -1, -1, -1, -1, -1, -1};

int drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

bool inside(const std::string& real, const std::string& root) {
    if (real == root) return true;
    if (root == "/") return real[0] == '/';
    return real.compare(0, root.size(), root) == 0 && real[root.size()] == '/';
}

std::string real_path(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::string join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// The listings of directories that resolve() keeps between calls, so that a
// name does not cost a read of every directory on its path.
//
// Each kept listing's directory is watched (inotify) from before its names are
// read, and every lookup first takes the changes that the kernel has queued
// since the last: a listing whose directory gained, lost or renamed an entry,
// or was moved or removed itself, is dropped and read again when next needed,
// whoever made the change. A listing also stands only for the directory (device
// and inode) that it was read from. The entry that a name ends in is looked
// at afresh (lstat) before it is used, so a kept listing never lets a link out
// of the drive, or an entry that has gone, count. The directories on the way
// are taken as their parent's kept listing last saw them (their lstat): none
// is replaced, moved or removed without an event in that parent, which drops
// the listing. Every open walks the path again beneath the drive's folder
// (open_resolved).
//
// The layer's own changes (a file created, renamed or removed) are written
// into the kept listing at once, and the events that they raise are expected
// in that order: an expected event is taken without a word, any other drops
// the listing as before.
//
// Only local file systems keep listings: on network and FUSE ones, changes
// made elsewhere raise no notification. A child process after fork shares the
// parent's queue, so it drops everything and starts a queue of its own.
struct Expected {
    uint32_t mask;  // IN_CREATE, IN_DELETE, IN_MOVED_FROM or IN_MOVED_TO
    std::string name;
};

struct Listing {
    std::string dir;  // the host path that resolve() reached it by; "" for a free slot
    dev_t dev;
    ino_t ino;
    int watch;  // the inotify watch of the directory
    std::vector<std::string> names;
    std::vector<std::pair<std::string, struct stat>> subdirs;  // entries that are directories
    std::vector<Expected> expected;  // the events of the layer's own changes, in order
};

constexpr size_t MAX_LISTINGS = 32;
constexpr size_t MAX_KEPT_NAMES = 4096;  // larger directories are read each time
constexpr uint32_t WATCHED = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                             IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
std::vector<Listing> listings;
size_t next_listing = 0;  // the slot that a new listing takes once all are in use
int changes_fd = -1;      // the inotify queue
bool changes_inherited = false;
std::vector<std::pair<dev_t, bool>> local_devices;  // whether a device's file system is local

void forget_all_listings() {
    listings.clear();
    next_listing = 0;
}

// Closes the queue: after a fork, this process's share of the parent's.
void stop_watching() {
    if (changes_fd >= 0) close(changes_fd);
    changes_fd = -1;
    forget_all_listings();
}

void drop(Listing& l) {
    l.dir.clear();
    l.subdirs.clear();
    l.expected.clear();
}

void forget_listing(const std::string& dir) {
    for (Listing& l : listings)
        if (l.dir == dir) drop(l);
}

// Whether event `e` is the next one that the layer's own changes raised in `l`.
bool expected_event(Listing& l, const inotify_event* e) {
    if (l.expected.empty() || !e->len || e->mask != l.expected.front().mask ||
        l.expected.front().name != e->name)
        return false;
    l.expected.erase(l.expected.begin());
    return true;
}

// Drops the listings of the directories that changed since the last call.
void take_changes() {
    if (changes_inherited) {
        changes_inherited = false;
        stop_watching();
    }
    if (changes_fd < 0) return;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        ssize_t n = read(changes_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) return stop_watching();
        for (ssize_t at = 0; at < n;) {
            const inotify_event* e = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) return forget_all_listings();
            // The attributes of an entry inside change no name.
            if ((e->mask & IN_ATTRIB) && e->len) continue;
            for (Listing& l : listings)
                if (l.watch == e->wd && !l.dir.empty() && !expected_event(l, e)) drop(l);
        }
    }
}

bool local_fs(int fd, dev_t dev) {
    for (const auto& [d, local] : local_devices)
        if (d == dev) return local;
    struct statfs fs;
    bool local = false;
    if (fstatfs(fd, &fs) == 0) {
        switch (static_cast<unsigned long>(fs.f_type)) {
            case 0xEF53:      // ext2, ext3, ext4
            case 0x01021994:  // tmpfs
            case 0x58465342:  // xfs
            case 0x9123683E:  // btrfs
            case 0xF2F52010:  // f2fs
            case 0x794C7630:  // overlayfs
            case 0x4D44:      // vfat
            case 0x2011BAB0:  // exfat
            case 0x7366746E:  // ntfs3
                local = true;
        }
    }
    local_devices.emplace_back(dev, local);
    return local;
}

// A watch on the open directory `fd`, or -1.
int watch_directory(int fd) {
    if (changes_fd < 0) {
        static bool fork_noted = false;
        if (!fork_noted) pthread_atfork(nullptr, nullptr, [] { changes_inherited = true; });
        fork_noted = true;
        changes_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (changes_fd < 0) return -1;
    }
    char path[40];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return inotify_add_watch(changes_fd, path, WATCHED);
}

Listing* kept_listing(const std::string& dir, const struct stat& st) {
    for (Listing& l : listings)
        if (l.dir == dir && l.dev == st.st_dev && l.ino == st.st_ino) return &l;
    return nullptr;
}

// Reads directory `dir` afresh. The listing is kept when it may be (see
// above); either way the returned one holds until the next call.
Listing* read_listing(const std::string& dir) {
    static Listing fresh;
    forget_listing(dir);
    DIR* d = opendir(dir.c_str());
    if (!d) return nullptr;
    // The watch comes before the names: a change made while they are read
    // drops them at the next lookup.
    struct stat st;
    fresh.watch = -1;
    if (fstat(dirfd(d), &st) == 0 && local_fs(dirfd(d), st.st_dev))
        fresh.watch = watch_directory(dirfd(d));
    fresh.names.clear();
    fresh.subdirs.clear();
    fresh.expected.clear();
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") fresh.names.push_back(n);
    }
    closedir(d);
    if (fresh.watch < 0 || fresh.names.size() > MAX_KEPT_NAMES) return &fresh;
    fresh.dir = dir;
    fresh.dev = st.st_dev;
    fresh.ino = st.st_ino;
    if (listings.size() < MAX_LISTINGS) {
        listings.push_back(fresh);
        return &listings.back();
    }
    Listing* slot = nullptr;
    for (Listing& l : listings)
        if (l.dir.empty()) slot = &l;
    if (!slot) {
        slot = &listings[next_listing];
        next_listing = (next_listing + 1) % MAX_LISTINGS;
    }
    *slot = fresh;
    return slot;
}

enum class Lookup { found, absent, no_directory };

// The entry of directory `dir` that DOS component `comp` names
// (dosname::match_entry) and its lstat. `dir_st` is the directory's stat.
// A `step` (a directory on the way, not the last component) that a kept
// listing has seen as a directory is taken as it was seen.
Lookup find_entry(const std::string& dir, const struct stat& dir_st, const std::string& comp,
                  bool step, std::string* found, struct stat* st) {
    Listing* l = kept_listing(dir, dir_st);
    // Without a listing, the name as typed needs none.
    if (!l && lstat(join(dir, comp).c_str(), st) == 0) {
        *found = comp;
        return Lookup::found;
    }
    for (bool kept = l != nullptr;; kept = false) {
        if (!kept && !(l = read_listing(dir))) return Lookup::no_directory;
        if (!dosname::match_entry(l->names, comp, found)) return Lookup::absent;
        if (step && !l->dir.empty())
            for (const auto& [name, seen] : l->subdirs)
                if (name == *found) {
                    *st = seen;
                    return Lookup::found;
                }
        if (lstat(join(dir, *found).c_str(), st) == 0) {
            if (step && !l->dir.empty() && S_ISDIR(st->st_mode)) l->subdirs.emplace_back(*found, *st);
            return Lookup::found;
        }
        // The entry has gone since a kept listing was read: read it again.
        if (!kept) return Lookup::absent;
    }
}

// The kept listing of the directory that holds host entry `entry`, or
// nullptr; `name` = the entry's name.
Listing* listing_of(const std::string& entry, std::string* name) {
    size_t slash = entry.rfind('/');
    if (slash == std::string::npos) return nullptr;
    const std::string dir = slash == 0 ? "/" : entry.substr(0, slash);
    *name = entry.substr(slash + 1);
    for (Listing& l : listings)
        if (l.dir == dir) return &l;
    return nullptr;
}

void remove_name(Listing& l, const std::string& name) {
    for (size_t i = 0; i < l.names.size(); ++i)
        if (l.names[i] == name) l.names.erase(l.names.begin() + static_cast<long>(i--));
    for (size_t i = 0; i < l.subdirs.size(); ++i)
        if (l.subdirs[i].first == name) l.subdirs.erase(l.subdirs.begin() + static_cast<long>(i--));
}

bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

namespace dosfs {

namespace {

// resolve and resolve_entry: `follow_last` = false takes the last component's
// entry as it is, whatever it is or points to.
bool resolve_name(const char* dos_name, bool allow_new, bool follow_last, Resolved* out,
                  struct stat* top) {
    if (!dos_name) return false;
    const char* p = dos_name;
    int d = current_drive;
    if (p[0] && p[1] == ':') {
        d = drive_index(p[0]);
        if (d < 0) return false;
        p += 2;
    }
    const Drive& drive = drives[d];
    if (!drive.mapped) return false;

    std::string dir = drive.cwd;
    if (*p == '\\' || *p == '/') {
        dir = drive.root;
        ++p;
    } else if (*p == 0) {
        return false;  // no name at all
    }
    // DOS takes either slash as a separator. An empty component (two
    // separators in a row, or one at the end) makes the name invalid, as DOS
    // answers "path not found" for C:\\DATA: the query fails.
    std::vector<std::string> comps;
    if (*p) {
        std::string comp;
        for (;; ++p) {
            if (*p == '\\' || *p == '/' || *p == 0) {
                if (comp.empty()) return false;
                comps.push_back(comp);
                comp.clear();
                if (*p == 0) break;
            } else {
                comp += *p;
            }
        }
    }
    if (comps.empty()) {
        *out = {dir, true, dir};
        if (stat(dir.c_str(), &out->st) != 0) return false;
        if (dir == drive.root) *top = out->st;
        return true;
    }
    take_changes();
    struct stat dir_st;
    if (stat(dir.c_str(), &dir_st) != 0) return false;
    if (dir == drive.root) *top = dir_st;
    for (size_t i = 0; i < comps.size(); ++i) {
        const std::string& comp = comps[i];
        const bool last = i + 1 == comps.size();
        if (comp.find_first_not_of('.') == std::string::npos) return false;  // ".", ".."
        std::string found;
        struct stat st;
        Lookup step = find_entry(dir, dir_st, comp, !last, &found, &st);
        if (step == Lookup::no_directory) return false;
        if (step == Lookup::absent) {
            if (!last || !allow_new || !dosname::is_valid_83(comp)) return false;
            *out = {join(dir, comp), false, join(dir, comp)};
            return true;
        }
        std::string path = join(dir, found);
        const std::string entry = path;
        if (last && !follow_last) {
            *out = {path, true, entry, st};
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            // A link may point anywhere: only its real target inside the
            // drive's folder counts.
            path = real_path(path);
            if (path.empty() || !inside(path, drive.root) || stat(path.c_str(), &st) != 0)
                return false;
        }
        if (last) {
            *out = {path, true, entry, st};
            return true;
        }
        if (!S_ISDIR(st.st_mode)) return false;
        dir = path;
        dir_st = st;
    }
    return false;
}

}  // namespace

// The drive that `dos_name` is on: its own letter, or the current drive.
int drive_of(const char* dos_name) {
    return (dos_name[0] && dos_name[1] == ':') ? drive_index(dos_name[0]) : current_drive;
}

namespace {

bool resolve_on_drive(const char* dos_name, bool allow_new, bool follow_last, Resolved* out) {
    struct stat top{};
    if (!resolve_name(dos_name, allow_new, follow_last, out, &top)) return false;
    out->root = drives[drive_of(dos_name)].root;
    out->root_dev = top.st_dev;
    out->root_ino = top.st_ino;
    return true;
}

// The drive's folder opened O_PATH for the walks of open_resolved, kept open
// while it is the directory that resolve() last found at the folder's path.
struct Top {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    int fd = -1;
} top_dir;

void close_top() {
    if (top_dir.fd >= 0) close(top_dir.fd);
    top_dir = {};
}

// The open folder of `r`'s drive; *kept says whether it stays open.
int open_top(const Resolved& r, bool* kept) {
    *kept = r.root_ino != 0 && top_dir.fd >= 0 && top_dir.path == r.root &&
            top_dir.dev == r.root_dev && top_dir.ino == r.root_ino;
    if (*kept) return top_dir.fd;
    int fd = open(r.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && r.root_ino != 0 && fstat(fd, &st) == 0 && st.st_dev == r.root_dev &&
        st.st_ino == r.root_ino) {
        close_top();
        top_dir = {r.root, st.st_dev, st.st_ino, fd};
        *kept = true;
    }
    return fd;
}

}  // namespace

bool resolve(const char* dos_name, bool allow_new, Resolved* out) {
    return resolve_on_drive(dos_name, allow_new, true, out);
}

bool resolve_entry(const char* dos_name, Resolved* out) {
    return resolve_on_drive(dos_name, true, false, out);
}

int open_resolved(const Resolved& r, const std::string& path, int flags, mode_t mode) {
    if (!inside(path, r.root)) {
        errno = EXDEV;
        return -1;
    }
    const std::string rel =
        path == r.root ? "." : path.substr(r.root == "/" ? 1 : r.root.size() + 1);
    bool kept;
    int top = open_top(r, &kept);
    if (top < 0) return -1;
    open_how how = {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    int fd = static_cast<int>(syscall(SYS_openat2, top, rel.c_str(), &how, sizeof how));
    // Kernels before 5.6 have no openat2: the path as it stands.
    if (fd < 0 && errno == ENOSYS) fd = openat(top, rel.c_str(), flags | O_CLOEXEC, mode);
    const int err = errno;
    if (!kept) close(top);
    errno = err;
    return fd;
}

int open_parent(const Resolved& r, const std::string& path, int flags, std::string* name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return -1;
    *name = path.substr(slash + 1);
    return open_resolved(r, slash == 0 ? "/" : path.substr(0, slash), flags | O_DIRECTORY);
}

void names_changed(const std::string& entry) {
    size_t slash = entry.rfind('/');
    if (slash != std::string::npos) forget_listing(slash == 0 ? "/" : entry.substr(0, slash));
}

void name_created(const std::string& entry) {
    std::string name;
    if (Listing* l = listing_of(entry, &name)) {
        l->names.push_back(name);
        l->expected.push_back({IN_CREATE, name});
    }
}

void name_removed(const std::string& entry) {
    std::string name;
    if (Listing* l = listing_of(entry, &name)) {
        remove_name(*l, name);
        l->expected.push_back({IN_DELETE, name});
    }
}

void name_moved(const std::string& from, const std::string& to) {
    std::string name;
    if (Listing* l = listing_of(from, &name)) {
        remove_name(*l, name);
        l->expected.push_back({IN_MOVED_FROM, name});
    }
    if (Listing* l = listing_of(to, &name)) {
        l->names.push_back(name);
        l->expected.push_back({IN_MOVED_TO, name});
    }
}

void close_all_handles() {
    for (int& fd : handle_fds) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void note_write() {
    if (write_hook) write_hook(++writes_since_hook);
}

bool fault_allows(FileOp op, const char* name) {
    return !fault_hook || fault_hook(++changes_since_fault_hook, op, name ? name : "");
}

}  // namespace dosfs

void drives_reset() {
    dosfs::close_all_streams(false);
    dosfs::close_all_handles();
    drives = {};
    current_drive = 2;
    dosfs::close_top();
    forget_all_listings();
    local_devices.clear();
    attr_log.clear();
    files_set_write_hook(nullptr);
    files_set_rename_hook(nullptr);
    files_set_remove_hook(nullptr);
    files_set_fault_hook(nullptr);
    dos_unlock_dir();
}

bool drives_map(char letter, const std::string& dir, std::string* error) {
    int d = drive_index(letter);
    if (d < 0) {
        if (error) *error = std::string("'") + letter + "' is not a drive letter: use A to Z.";
        return false;
    }
    std::string real = real_path(dir);
    if (real.empty() || !is_dir(real)) {
        if (error)
            *error = "Cannot map drive " + std::string(1, static_cast<char>('A' + d)) +
                     ": onto " + dir + ": there is no such folder.";
        return false;
    }
    drives[d] = {true, real, real};
    return true;
}

bool drives_set_current(char letter, const std::string& dos_dir, std::string* error) {
    int d = drive_index(letter);
    std::string name = d < 0 ? std::string() : std::string(1, static_cast<char>('A' + d)) + ":";
    if (d < 0 || !drives[d].mapped) {
        if (error) *error = "Drive " + name + " is not mapped onto a folder: map it first.";
        return false;
    }
    dosfs::Resolved r;
    if (!dosfs::resolve((name + dos_dir).c_str(), false, &r) || !S_ISDIR(r.st.st_mode)) {
        if (error) *error = "The directory " + dos_dir + " does not exist on drive " + name + ".";
        return false;
    }
    drives[d].cwd = r.host;
    current_drive = d;
    return true;
}

std::string drives_host_path(const char* dos_name) {
    dosfs::Resolved r;
    return dosfs::resolve(dos_name, true, &r) ? r.host : std::string();
}

void files_abort_cleanup() {
    dosfs::close_all_streams(true);
    dosfs::close_all_handles();
}

const std::vector<std::string>& files_attr_queries() { return attr_log; }

size_t files_kept_listings() {
    size_t n = 0;
    for (const Listing& l : listings) n += !l.dir.empty();
    return n;
}

void files_set_write_hook(std::function<void(uint32_t)> hook) {
    write_hook = std::move(hook);
    writes_since_hook = 0;
}

void files_set_rename_hook(
    std::function<bool(uint32_t, const std::string&, const std::string&)> hook) {
    rename_hook = std::move(hook);
    renames_since_hook = 0;
}

void files_set_remove_hook(std::function<bool(uint32_t, const std::string&)> hook) {
    remove_hook = std::move(hook);
    removes_since_hook = 0;
}

void files_set_fault_hook(std::function<bool(uint32_t, FileOp, const std::string&)> hook) {
    fault_hook = std::move(hook);
    changes_since_fault_hook = 0;
}

}  // namespace host

using host::dosfs::Resolved;
using host::dosfs::resolve;

int16_t dos_getattr(const char* name, uint16_t* attrib) {
    host::note_call(host::PlatformCall::disk_io);
    if (host::attr_log.size() < host::ATTR_LOG_LIMIT) host::attr_log.push_back(name ? name : "");
    Resolved r;
    if (!attrib || !resolve(name, false, &r)) return 1;
    const struct stat& st = r.st;
    if (S_ISDIR(st.st_mode)) {
        *attrib = DOS_ATTR_DIRECTORY;
    } else if (S_ISREG(st.st_mode)) {
        // Read-only is the owner's missing write permission, not whether this
        // process could write: tests run as root.
        *attrib = 0x20 | ((st.st_mode & S_IWUSR) ? 0 : DOS_ATTR_READONLY);
    } else {
        *attrib = DOS_ATTR_DEVICE;  // a device, a pipe or a socket
    }
    return 0;
}

int16_t dos_open(const char* name) {
    host::note_call(host::PlatformCall::disk_io);
    Resolved r;
    if (!resolve(name, false, &r) || !S_ISREG(r.st.st_mode)) return -1;
    for (size_t i = 0; i < host::handle_fds.size(); ++i) {
        if (host::handle_fds[i] >= 0) continue;
        int fd = host::dosfs::open_resolved(r, r.host, O_RDONLY);
        if (fd < 0) return -1;
        host::handle_fds[i] = fd;
        return static_cast<int16_t>(host::FIRST_HANDLE + i);
    }
    return -1;  // too many open handles
}

static int handle_fd(int16_t handle) {
    int i = handle - host::FIRST_HANDLE;
    return (i >= 0 && i < static_cast<int>(host::handle_fds.size())) ? host::handle_fds[i] : -1;
}

int32_t dos_filelength(int16_t handle) {
    struct stat st;
    int fd = handle_fd(handle);
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size > INT32_MAX) return -1;
    return static_cast<int32_t>(st.st_size);
}

void dos_close(int16_t handle) {
    int fd = handle_fd(handle);
    if (fd < 0) return;
    close(fd);
    host::handle_fds[handle - host::FIRST_HANDLE] = -1;
}

// Gives the entry of `from` the name of `to`, never replacing what is there:
// renameat2 refuses an existing name atomically; where the file system lacks
// it, a hard link (which fails for an existing name) and the unlink of the old
// name do the same. Either moves a link itself, not what it points to. The
// kept listings learn of a rename; after the other way, or a failure, they
// are read again.
static int16_t rename_noreplace(const Resolved& from, const Resolved& to) {
    std::string a, b;
    int from_dir = host::dosfs::open_parent(from, from.entry, O_PATH, &a);
    // Both in one directory: one open for both.
    const size_t from_slash = from.entry.rfind('/'), to_slash = to.host.rfind('/');
    int to_dir = -1;
    if (from_dir >= 0 && to_slash != std::string::npos &&
        from.entry.compare(0, from_slash, to.host, 0, to_slash) == 0) {
        b = to.host.substr(to_slash + 1);
        to_dir = from_dir;
    } else if (from_dir >= 0) {
        to_dir = host::dosfs::open_parent(to, to.host, O_PATH, &b);
    }
    int16_t status = 1;
    bool moved = false;
    if (from_dir < 0 || to_dir < 0) {
        status = 1;
    } else if (renameat2(from_dir, a.c_str(), to_dir, b.c_str(), RENAME_NOREPLACE) == 0) {
        status = 0;
        moved = true;
    } else if (errno == EEXIST) {
        status = DOS_NAME_TAKEN;
    } else if (errno != EINVAL && errno != ENOSYS) {
        status = 1;
    } else if (linkat(from_dir, a.c_str(), to_dir, b.c_str(), 0) != 0) {
        status = errno == EEXIST ? DOS_NAME_TAKEN : 1;
    } else if (unlinkat(from_dir, a.c_str(), 0) != 0) {
        unlinkat(to_dir, b.c_str(), 0);
        status = 1;
    } else {
        status = 0;
    }
    if (to_dir >= 0 && to_dir != from_dir) close(to_dir);
    if (from_dir >= 0) close(from_dir);
    if (moved) {
        host::dosfs::name_moved(from.entry, to.host);
    } else {
        host::dosfs::names_changed(from.entry);
        host::dosfs::names_changed(to.host);
    }
    return status;
}

int16_t dos_rename(const char* from, const char* to) {
    Resolved src, dst;
    if (!from || !to) return 1;
    if (!host::dosfs::fault_allows(host::FileOp::rename, from)) return 1;
    if (host::rename_hook && !host::rename_hook(++host::renames_since_hook, from, to)) return 1;
    if (!resolve(from, false, &src) || !S_ISREG(src.st.st_mode)) return 1;
    // Both names on the same drive, as DOS requires.
    if (host::dosfs::drive_of(from) != host::dosfs::drive_of(to)) return 1;
    // Any entry of that name takes it, a link too, wherever it points.
    if (!host::dosfs::resolve_entry(to, &dst)) return 1;
    if (dst.exists) return DOS_NAME_TAKEN;
    return rename_noreplace(src, dst);
}

int16_t dos_remove(const char* name) {
    Resolved r;
    if (!name) return 1;
    if (!host::dosfs::fault_allows(host::FileOp::remove, name)) return 1;
    if (host::remove_hook && !host::remove_hook(++host::removes_since_hook, name)) return 1;
    if (!resolve(name, false, &r)) return 1;
    if (!S_ISREG(r.st.st_mode) || !(r.st.st_mode & S_IWUSR)) return 1;
    // The directory entry goes: a link, not the file it points to.
    std::string entry;
    int dir = host::dosfs::open_parent(r, r.entry, O_PATH, &entry);
    int16_t status = dir >= 0 && unlinkat(dir, entry.c_str(), 0) == 0 ? 0 : 1;
    if (dir >= 0) close(dir);
    if (status == 0)
        host::dosfs::name_removed(r.entry);
    else
        host::dosfs::names_changed(r.entry);
    return status;
}

int16_t dos_commit_dir(const char* name) {
    host::note_call(host::PlatformCall::disk_io);
    Resolved r;
    if (!host::dosfs::fault_allows(host::FileOp::commit_dir, name)) return 1;
    if (!name || !host::dosfs::resolve_entry(name, &r)) return 1;
    std::string entry;
    int fd = host::dosfs::open_parent(r, r.entry, O_RDONLY, &entry);
    if (fd < 0) return 1;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok ? 0 : 1;
}

// An advisory lock on the directory, held by an open descriptor of it: other
// runs of the installer wait in their flock until this one lets go or ends.
int16_t dos_lock_dir(const char* name) {
    host::note_call(host::PlatformCall::disk_io);
    dos_unlock_dir();
    Resolved r;
    if (!resolve(name, false, &r) || !S_ISDIR(r.st.st_mode)) return 1;
    int fd = host::dosfs::open_resolved(r, r.host, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return 1;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd);
            return 1;
        }
    }
    host::locked_dir_fd = fd;
    return 0;
}

void dos_unlock_dir(void) {
    if (host::locked_dir_fd >= 0) close(host::locked_dir_fd);
    host::locked_dir_fd = -1;
}
