// The attribute word of a name, and the host files behind the read-only
// handles of dos_open (handle_files.h), on a POSIX host.
#include <fcntl.h>
#include <stdint.h>
#include <unistd.h>

#include <array>

#include "dos_resolve.h"
#include "files.h"
#include "handle_files.h"
#include "machine_time.h"

namespace host::dosfs {
namespace {

std::array<int, MAX_HANDLES> handle_fds = {-1, -1, -1, -1, -1, -1, -1, -1};

}  // namespace

bool open_handle_file(size_t slot, const char* name) {
    Resolved r;
    if (!resolve(name, false, &r) || !S_ISREG(r.st.st_mode)) return false;
    handle_fds[slot] = open_resolved(r, O_RDONLY);
    return handle_fds[slot] >= 0;
}

int64_t handle_file_length(size_t slot) {
    struct stat st;
    return fstat(handle_fds[slot], &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

void close_handle_file(size_t slot) {
    close(handle_fds[slot]);
    handle_fds[slot] = -1;
}

}  // namespace host::dosfs

int16_t dos_getattr(const char* name, uint16_t* attrib) {
    host::note_call(host::PlatformCall::disk_io);
    host::dosfs::log_attr_query(name);
    host::dosfs::Resolved r;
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
