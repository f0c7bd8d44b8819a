// The changes of directory entries as each platform makes them
// (dir_changes.cpp, win32/dir_changes.cpp), behind the services of files.h
// that entry_changes.cpp gives: the name checks, the test hooks and the
// failure records are there, the same on every platform. Each returns what
// its service returns, and on failure leaves errno saying why.
#pragma once
#include <stdint.h>

namespace host::dosfs {

// dos_rename of `from`, an existing name, to `to`, both given.
int16_t rename_entry(const char* from, const char* to);
// dos_remove of `name`, given.
int16_t remove_entry(const char* name);
// dos_commit_dir of `name`, given.
int16_t commit_entries(const char* name);

}  // namespace host::dosfs
