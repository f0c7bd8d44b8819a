// The attribute word of a name and the read-only handles of dos_open, on Windows.
#include <winternl.h>

#include <array>

#include "dos_resolve.h"
#include "files.h"
#include "machine_time.h"
#include "win32_drives.h"

namespace {

// DOS hands out 5 as the first free handle.
constexpr int FIRST_HANDLE = 5;
std::array<host::win32fs::Handle, 8> handles;

host::win32fs::Handle* handle_of(int16_t handle) {
    int i = handle - FIRST_HANDLE;
    return (i >= 0 && i < static_cast<int>(handles.size()) && handles[size_t(i)].ok())
               ? &handles[size_t(i)]
               : nullptr;
}

}  // namespace

namespace host::dosfs {

void close_all_handles() {
    for (win32fs::Handle& h : handles) h.reset();
}

}  // namespace host::dosfs

using host::win32fs::Resolved;

int16_t dos_getattr(const char* name, uint16_t* attrib) {
    host::note_call(host::PlatformCall::disk_io);
    host::dosfs::log_attr_query(name);
    Resolved r;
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

int16_t dos_open(const char* name) {
    host::note_call(host::PlatformCall::disk_io);
    Resolved r;
    if (!host::win32fs::resolve(name, false, &r) || !r.is_file()) return -1;
    for (size_t i = 0; i < handles.size(); ++i) {
        if (handles[i].ok()) continue;
        if (host::win32fs::open_resolved(r, GENERIC_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE,
                                         &handles[i]) != 0)
            return -1;
        return static_cast<int16_t>(FIRST_HANDLE + i);
    }
    return -1;  // too many open handles
}

int32_t dos_filelength(int16_t handle) {
    host::win32fs::Handle* h = handle_of(handle);
    LARGE_INTEGER size;
    if (!h || !GetFileSizeEx(h->h, &size) || size.QuadPart > INT32_MAX) return -1;
    return static_cast<int32_t>(size.QuadPart);
}

void dos_close(int16_t handle) {
    host::win32fs::Handle* h = handle_of(handle);
    if (h) h->reset();
}
