// The drives' folders on a POSIX host, each held open (O_PATH) from the
// moment it is mapped, and the directories that a run writes in, held open
// until the drives are reset. Everything below a drive is reached from these
// descriptors, never by the folder's path again: a folder renamed or swapped
// for a link meanwhile changes nothing about where the run reads and writes.
// The letters themselves are drive_table.cpp's.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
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

std::array<int, 26> root_fds = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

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

}  // namespace

namespace dosfs {

int drive_root_fd(int d) { return drive_mapped(d) ? root_fds[size_t(d)] : -1; }

bool open_drive_folder(int d, const std::string& dir, std::string* root, std::string* why) {
    int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    char real[PATH_MAX];
    if (fd < 0 || !realpath(dir.c_str(), real)) {
        const int error = errno;
        if (fd >= 0) close(fd);
        struct stat st;
        *why = drive_folder_refusal(
            error, error == ENOTDIR && stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode));
        return false;
    }
    if (root_fds[size_t(d)] >= 0) close(root_fds[size_t(d)]);
    root_fds[size_t(d)] = fd;
    *root = real;
    return true;
}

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

void reset_host_drives() {
    release_held_dirs();
    for (int& fd : root_fds) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    reset_listings();
    forget_moved_away();
    forget_rename_ways();
}

}  // namespace dosfs

size_t files_kept_listings() { return dosfs::kept_listings(); }

size_t files_listings_read() { return dosfs::listings_read(); }

}  // namespace host

// The room left to an unprivileged writer (f_bavail, not f_bfree: the blocks
// kept for root are not the user's to fill), in the file system's fragments.
// A count beyond 32 bits is given as the most it can hold.
int16_t dos_disk_free(char drive, uint32_t* clusters, uint32_t* cluster_bytes) {
    using namespace host;
    note_call(PlatformCall::disk_io);
    const int fd = dosfs::drive_root_fd(dosfs::drive_index(drive));
    struct statvfs fs;
    if (!clusters || !cluster_bytes || fd < 0 || fstatvfs(fd, &fs) != 0) return 1;
    *clusters = fs.f_bavail > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(fs.f_bavail);
    *cluster_bytes = fs.f_frsize > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(fs.f_frsize);
    return 0;
}
