// The listings of directories that name resolution keeps between calls, so
// that a name costs no read of its directory: each directory is read once a
// run, however large, unless something else changes it.
//
// A kept listing stands for one directory (device and inode), watched
// (inotify) from before its names are read. Every lookup first takes what the
// kernel has queued since the last one: any event of a kept directory (an
// entry made, removed or renamed, in or out, or the directory itself moved or
// removed) drops its listing, which is read again when next needed. The
// entry that a name ends in is looked at afresh (fstatat) before it is used,
// so a kept listing never lets an entry that has gone, or a link, count.
//
// The layer's own changes raise events too. Each one writes itself into the
// kept listing at once and notes the one event it raises; right after the
// change, the queue is read: the noted events are taken as the layer's own,
// in order, and anything else (another process at work in between) drops the
// listing as before. Nothing is remembered from one change to the next.
//
// Only local file systems keep listings: on network and FUSE ones, changes
// made elsewhere raise no notification. A child process after fork shares the
// parent's queue, so it drops everything and starts a queue of its own.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

#include "dos_names.h"
#include "dos_resolve.h"

namespace host::dosfs {
namespace {

struct Listing {
    bool kept = false;  // false: a free slot
    dev_t dev;
    ino_t ino;
    int watch;  // the inotify watch of the directory
    // The host names by their upper-case form, for a lookup in any case.
    std::unordered_map<std::string, std::vector<std::string>> by_upper;
};

struct Expected {
    int watch;
    uint32_t mask;  // IN_CREATE, IN_DELETE, IN_MOVED_FROM or IN_MOVED_TO
    std::string name;
};

constexpr size_t MAX_LISTINGS = 32;
constexpr size_t MAX_KEPT_NAMES = 1 << 20;  // larger directories are read each time
constexpr uint32_t WATCHED = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                             IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
std::vector<Listing> listings;
size_t next_listing = 0;  // the slot that a new listing takes once all are in use
int changes_fd = -1;      // the inotify queue
bool changes_inherited = false;
std::vector<std::pair<dev_t, bool>> local_devices;  // whether a device's file system is local
std::vector<Expected> expected;                     // the events of the own change just made
size_t reads = 0;                                   // directories read since drives_reset

using dosname::upper;

void forget_all_listings() {
    listings.clear();
    next_listing = 0;
    expected.clear();
}

void drop(Listing& l) {
    l.kept = false;
    l.by_upper.clear();
}

// Closes the queue: after a fork, this process's share of the parent's.
void stop_watching() {
    if (changes_fd >= 0) close(changes_fd);
    changes_fd = -1;
    forget_all_listings();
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

Listing* kept_listing(dev_t dev, ino_t ino) {
    for (Listing& l : listings)
        if (l.kept && l.dev == dev && l.ino == ino) return &l;
    return nullptr;
}

Listing* kept_listing(int dir) {
    struct stat st;
    return fstat(dir, &st) == 0 ? kept_listing(st.st_dev, st.st_ino) : nullptr;
}

// Reads directory `dir` afresh into *names. The listing is kept when it may
// be (see above): then it is returned, else nullptr.
Listing* read_listing(int dir, std::vector<std::string>* names, bool* readable) {
    names->clear();
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    *readable = d != nullptr;
    if (!d) {
        if (fd >= 0) close(fd);
        return nullptr;
    }
    ++reads;
    // The watch comes before the names: a change made while they are read
    // drops them at the next lookup.
    struct stat st;
    int watch = -1;
    if (fstat(fd, &st) == 0 && local_fs(fd, st.st_dev)) watch = watch_directory(fd);
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (strcmp(n, ".") != 0 && strcmp(n, "..") != 0) names->emplace_back(n);
    }
    closedir(d);
    if (watch < 0 || names->size() > MAX_KEPT_NAMES) return nullptr;
    if (Listing* old = kept_listing(st.st_dev, st.st_ino)) drop(*old);
    Listing* slot = nullptr;
    for (Listing& l : listings)
        if (!l.kept) slot = &l;
    if (!slot && listings.size() < MAX_LISTINGS) slot = &listings.emplace_back();
    if (!slot) {
        slot = &listings[next_listing];
        next_listing = (next_listing + 1) % MAX_LISTINGS;
    }
    drop(*slot);
    slot->kept = true;
    slot->dev = st.st_dev;
    slot->ino = st.st_ino;
    slot->watch = watch;
    slot->by_upper.reserve(names->size());
    for (const std::string& n : *names) slot->by_upper[upper(n)].push_back(n);
    return slot;
}

void add_name(Listing& l, const std::string& name) {
    std::vector<std::string>& same = l.by_upper[upper(name)];
    if (std::find(same.begin(), same.end(), name) == same.end()) same.push_back(name);
}

void remove_name(Listing& l, const std::string& name) {
    auto it = l.by_upper.find(upper(name));
    if (it == l.by_upper.end()) return;
    std::vector<std::string>& same = it->second;
    same.erase(std::remove(same.begin(), same.end(), name), same.end());
    if (same.empty()) l.by_upper.erase(it);
}

// The entry that `comp` names in kept listing `l`, as dosname::match_entry
// finds it: the exact name, else the first in byte order of those that match
// in any case; aliases (a tilde) need every name.
bool match_kept(const Listing& l, const std::string& comp, std::string* found) {
    auto it = l.by_upper.find(upper(comp));
    if (it != l.by_upper.end() && !it->second.empty()) {
        const std::vector<std::string>& same = it->second;
        if (std::find(same.begin(), same.end(), comp) != same.end())
            *found = comp;
        else
            *found = *std::min_element(same.begin(), same.end());
        return true;
    }
    if (comp.find('~') == std::string::npos) return false;
    std::vector<std::string> all;
    for (const auto& [u, same] : l.by_upper) all.insert(all.end(), same.begin(), same.end());
    return dosname::match_entry(all, comp, found);
}

// Handles one queued event; `own` says whether the layer's change raised it.
void take_event(const inotify_event* e, bool* overflow) {
    if (e->mask & IN_Q_OVERFLOW) {
        *overflow = true;
        return;
    }
    // The attributes of an entry inside change no name.
    if ((e->mask & IN_ATTRIB) && e->len) return;
    if (!expected.empty() && e->len && expected.front().watch == e->wd &&
        expected.front().mask == (e->mask & ~IN_ISDIR) && expected.front().name == e->name) {
        expected.erase(expected.begin());
        return;
    }
    for (Listing& l : listings)
        if (l.kept && l.watch == e->wd) drop(l);
}

}  // namespace

void take_changes() {
    if (changes_inherited) {
        changes_inherited = false;
        stop_watching();
    }
    if (changes_fd < 0) return;
    alignas(inotify_event) char buf[4096];
    bool overflow = false;
    for (;;) {
        ssize_t n = read(changes_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) return stop_watching();
        for (ssize_t at = 0; at < n;) {
            const inotify_event* e = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            take_event(e, &overflow);
        }
    }
    if (overflow) forget_all_listings();
}

Lookup find_entry(int dir, const struct stat& dir_st, const std::string& comp, std::string* found,
                  struct stat* st) {
    Listing* l = kept_listing(dir_st.st_dev, dir_st.st_ino);
    // Without a listing, the name as typed needs none.
    if (!l && fstatat(dir, comp.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) {
        *found = comp;
        return Lookup::found;
    }
    std::vector<std::string> names;
    for (bool kept = l != nullptr;; kept = false) {
        if (!kept) {
            bool readable;
            l = read_listing(dir, &names, &readable);
            if (!readable) return Lookup::no_directory;
        }
        if (l ? !match_kept(*l, comp, found) : !dosname::match_entry(names, comp, found))
            return Lookup::absent;
        if (fstatat(dir, found->c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) return Lookup::found;
        // The entry has gone since a kept listing was read: read it again.
        if (!kept) return Lookup::absent;
    }
}

std::string listed_name(int dir, const std::string& name) {
    std::vector<std::string> same;
    if (Listing* l = kept_listing(dir)) {
        auto it = l->by_upper.find(upper(name));
        if (it != l->by_upper.end()) same = it->second;
    } else {
        std::vector<std::string> names;
        bool readable;
        read_listing(dir, &names, &readable);
        const std::string wanted = upper(name);
        for (const std::string& n : names)
            if (upper(n) == wanted) same.push_back(n);
    }
    if (same.empty() || std::find(same.begin(), same.end(), name) != same.end()) return name;
    return *std::min_element(same.begin(), same.end());
}

void own_name_added(int dir, const std::string& name, uint32_t event) {
    if (Listing* l = kept_listing(dir)) {
        add_name(*l, name);
        expected.push_back({l->watch, event, name});
    }
}

void own_name_removed(int dir, const std::string& name, uint32_t event) {
    if (Listing* l = kept_listing(dir)) {
        remove_name(*l, name);
        expected.push_back({l->watch, event, name});
    }
}

// Both leave errno as they found it: they follow a change whose failure the
// caller still reports.
void settle_own_changes() {
    const int error = errno;
    if (!expected.empty()) take_changes();
    // An event that did not come leaves the listing in doubt.
    for (const Expected& x : expected)
        for (Listing& l : listings)
            if (l.kept && l.watch == x.watch) drop(l);
    expected.clear();
    errno = error;
}

void forget_dir(int dir) {
    const int error = errno;
    if (Listing* l = kept_listing(dir)) drop(*l);
    errno = error;
}

size_t kept_listings() {
    size_t n = 0;
    for (const Listing& l : listings) n += l.kept;
    return n;
}

void reset_listings() {
    stop_watching();
    local_devices.clear();
    reads = 0;
}

size_t listings_read() { return reads; }

}  // namespace host::dosfs
