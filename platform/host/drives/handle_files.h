// The host files behind the read-only handles of dos_open (handle_table.cpp):
// each platform opens, measures and closes the file of a handle's slot
// (handles.cpp, win32/handles.cpp).
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace host::dosfs {

constexpr size_t MAX_HANDLES = 8;

// Opens the existing regular file `name` for reading as the file of `slot`.
bool open_handle_file(size_t slot, const char* name);
// Its length in bytes, or -1.
int64_t handle_file_length(size_t slot);
void close_handle_file(size_t slot);

}  // namespace host::dosfs
