// The drive letters mapped onto host folders, each folder held open from the
// moment it is mapped, and the directories that a run writes in, held open
// until the drives are reset. Everything below a drive is reached from these
// descriptors, never by the folder's path again: a folder renamed or swapped
// for a link meanwhile changes nothing about where the run reads and writes.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdint>

#include "dos_resolve.h"
#include "files.h"
#include "machine_time.h"

namespace host {
namespace {

struct Drive {
    bool mapped = false;
    int fd = -1;                   // the folder, O_PATH
    std::string root;              // its real path when it was mapped
    std::vector<std::string> cwd;  // the current directory's DOS components
};

std::array<Drive, 26> drives;
int current_drive = 2;  // C:

struct Held {
    int drive;
    std::string key;
    int fd;
    std::string rel;
};

// A run writes in a handful of directories; past this many, the others are
// reached by name from the nearest held one each time.
constexpr size_t MAX_HELD = 64;
std::vector<Held> held;

int drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

void unmap_all() {
    for (Drive& d : drives)
        if (d.fd >= 0) close(d.fd);
    drives = {};
    current_drive = 2;
}

}  // namespace

namespace dosfs {

int drive_of(const char* dos_name) {
    return (dos_name[0] && dos_name[1] == ':') ? drive_index(dos_name[0]) : current_drive;
}

int drive_root_fd(int d) { return d >= 0 && d < 26 && drives[d].mapped ? drives[d].fd : -1; }

const std::string& drive_root_path(int d) {
    static const std::string none;
    return d >= 0 && d < 26 && drives[d].mapped ? drives[d].root : none;
}

const std::vector<std::string>& drive_cwd(int d) { return drives[d].cwd; }

void hold_dir(int d, const std::string& key, int fd, const std::string& rel) {
    for (const Held& h : held)
        if (h.drive == d && h.key == key) return;
    if (held.size() >= MAX_HELD) return;
    int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own >= 0) held.push_back({d, key, own, rel});
}

int held_dir(int d, const std::string& key, std::string* rel) {
    for (size_t i = 0; i < held.size(); ++i) {
        const Held& h = held[i];
        if (h.drive != d || h.key != key) continue;
        struct stat st;
        if (fstat(h.fd, &st) != 0 || st.st_nlink == 0) {
            close(h.fd);
            held.erase(held.begin() + static_cast<long>(i));
            return -1;
        }
        *rel = h.rel;
        return fcntl(h.fd, F_DUPFD_CLOEXEC, 0);
    }
    return -1;
}

void release_held_dirs() {
    for (const Held& h : held) close(h.fd);
    held.clear();
}

}  // namespace dosfs

void drives_reset() {
    dosfs::close_all_streams(false);
    dosfs::close_all_handles();
    dosfs::release_held_dirs();
    unmap_all();
    dosfs::reset_listings();
    dosfs::forget_moved_away();
    dosfs::forget_keep_refusal();
    dosfs::reset_test_hooks();
    dos_unlock_dir();
}

bool drives_map(char letter, const std::string& dir, std::string* error) {
    int d = drive_index(letter);
    if (d < 0) {
        if (error) *error = std::string("'") + letter + "' is not a drive letter: use A to Z.";
        return false;
    }
    int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    char real[PATH_MAX];
    if (fd < 0 || !realpath(dir.c_str(), real)) {
        if (fd >= 0) close(fd);
        if (error)
            *error = "Cannot map drive " + std::string(1, static_cast<char>('A' + d)) + ": onto " +
                     dir + ": there is no such folder.";
        return false;
    }
    if (drives[d].fd >= 0) close(drives[d].fd);
    drives[d] = {true, fd, real, {}};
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
    drives[d].cwd = r.path;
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

size_t files_kept_listings() { return dosfs::kept_listings(); }

size_t files_listings_read() { return dosfs::listings_read(); }

}  // namespace host

// The room left to an unprivileged writer (f_bavail, not f_bfree: the blocks
// kept for root are not the user's to fill), in the file system's fragments.
// A count beyond 32 bits is given as the most it can hold.
int16_t dos_disk_free(char drive, uint32_t* clusters, uint32_t* cluster_bytes) {
    using namespace host;
    note_call(PlatformCall::disk_io);
    const int fd = dosfs::drive_root_fd(drive_index(drive));
    struct statvfs fs;
    if (!clusters || !cluster_bytes || fd < 0 || fstatvfs(fd, &fs) != 0) return 1;
    *clusters = fs.f_bavail > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(fs.f_bavail);
    *cluster_bytes = fs.f_frsize > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(fs.f_frsize);
    return 0;
}
