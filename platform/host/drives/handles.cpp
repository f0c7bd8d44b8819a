// The attribute word of a name and the read-only handles of dos_open.
#include <fcntl.h>
#include <stdint.h>
#include <unistd.h>

#include <array>

#include "dos_resolve.h"
#include "files.h"
#include "machine_time.h"

namespace {

// DOS hands out 5 as the first free handle.
constexpr int FIRST_HANDLE = 5;
std::array<int, 8> handle_fds = {-1, -1, -1, -1, -1, -1, -1, -1};

int handle_fd(int16_t handle) {
    int i = handle - FIRST_HANDLE;
    return (i >= 0 && i < static_cast<int>(handle_fds.size())) ? handle_fds[i] : -1;
}

}  // namespace

namespace host::dosfs {

void close_all_handles() {
    for (int& fd : handle_fds) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

}  // namespace host::dosfs

using host::dosfs::Resolved;

int16_t dos_getattr(const char* name, uint16_t* attrib) {
    host::note_call(host::PlatformCall::disk_io);
    host::dosfs::log_attr_query(name);
    Resolved r;
    if (!attrib || !host::dosfs::resolve(name, false, &r)) return 1;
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
    if (!host::dosfs::resolve(name, false, &r) || !S_ISREG(r.st.st_mode)) return -1;
    for (size_t i = 0; i < handle_fds.size(); ++i) {
        if (handle_fds[i] >= 0) continue;
        int fd = host::dosfs::open_resolved(r, O_RDONLY);
        if (fd < 0) return -1;
        handle_fds[i] = fd;
        return static_cast<int16_t>(FIRST_HANDLE + i);
    }
    return -1;  // too many open handles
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
    handle_fds[handle - FIRST_HANDLE] = -1;
}
