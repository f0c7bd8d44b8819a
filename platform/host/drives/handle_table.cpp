// The read-only handles of dos_open, numbered as DOS numbers them, the same
// on every platform; the files behind them are handle_files.h's.
#include <array>

#include "dos_resolve.h"
#include "files.h"
#include "handle_files.h"
#include "machine_time.h"

namespace {

// DOS hands out 5 as the first free handle.
constexpr int FIRST_HANDLE = 5;
std::array<bool, host::dosfs::MAX_HANDLES> in_use = {};

// The slot of an open handle, or -1.
int slot_of(int16_t handle) {
    const int i = handle - FIRST_HANDLE;
    return (i >= 0 && i < static_cast<int>(in_use.size()) && in_use[size_t(i)]) ? i : -1;
}

}  // namespace

namespace host::dosfs {

void close_all_handles() {
    for (size_t i = 0; i < in_use.size(); ++i)
        if (in_use[i]) close_handle_file(i);
    in_use = {};
}

}  // namespace host::dosfs

int16_t dos_open(const char* name) {
    host::note_call(host::PlatformCall::disk_io);
    for (size_t i = 0; i < in_use.size(); ++i) {
        if (in_use[i]) continue;
        if (!host::dosfs::open_handle_file(i, name)) return -1;
        in_use[i] = true;
        return static_cast<int16_t>(FIRST_HANDLE + i);
    }
    return -1;  // too many open handles
}

int32_t dos_filelength(int16_t handle) {
    const int i = slot_of(handle);
    const int64_t n = i < 0 ? -1 : host::dosfs::handle_file_length(size_t(i));
    return n > INT32_MAX ? -1 : static_cast<int32_t>(n);
}

void dos_close(int16_t handle) {
    const int i = slot_of(handle);
    if (i < 0) return;
    host::dosfs::close_handle_file(size_t(i));
    in_use[size_t(i)] = false;
}
