// The attribute word of a name, and the Windows files behind the read-only
// handles of dos_open (handle_files.h).
#include <winternl.h>

#include <array>

#include "dos_resolve.h"
#include "files.h"
#include "handle_files.h"
#include "machine_time.h"
#include "win32_drives.h"

namespace host::dosfs {
namespace {

std::array<win32fs::Handle, MAX_HANDLES> handles;

}  // namespace

bool open_handle_file(size_t slot, const char* name) {
    win32fs::Resolved r;
    return win32fs::resolve(name, false, &r) && r.is_file() &&
           win32fs::open_resolved(r, GENERIC_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE,
                                  &handles[slot]) == 0;
}

int64_t handle_file_length(size_t slot) {
    LARGE_INTEGER size;
    return GetFileSizeEx(handles[slot].h, &size) ? int64_t(size.QuadPart) : -1;
}

void close_handle_file(size_t slot) { handles[slot].reset(); }

}  // namespace host::dosfs

int16_t dos_getattr(const char* name, uint16_t* attrib) {
    host::note_call(host::PlatformCall::disk_io);
    host::dosfs::log_attr_query(name);
    host::win32fs::Resolved r;
    if (!attrib || !host::win32fs::resolve(name, false, &r)) return 1;
    const DWORD a = r.attributes;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
        *attrib = DOS_ATTR_DEVICE;  // a link or junction: nothing the program may follow
    } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
        *attrib = DOS_ATTR_DIRECTORY;
    } else {
        // The attributes that DOS has, and the archive bit as Linux reports it.
        *attrib = uint16_t(
            0x20 | (a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)));
    }
    return 0;
}
