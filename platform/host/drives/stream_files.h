// The host files behind the pool of buffered streams (stream_pool.cpp): each
// platform opens, creates, reads, writes, commits and closes the file of a
// stream's slot (stream_files.cpp, win32/stream_files.cpp); the pool keeps
// the buffers, the test hooks and the failure records, the same on both.
// Every call that fails leaves errno saying why, as files_last_failure
// documents it.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace host::dosfs {

constexpr int MAX_STREAMS = 8;

// Opens the existing file `name` for reading, or for writing ("wb": made
// where it is missing, else emptied; refused for a read-only file) as the
// file of stream `slot`. A file being written is also held for the stop
// handlers to remove.
bool open_stream_file(int slot, const char* name, bool writing);

// Creates `name` as a new file for stream `slot`, never opening one that is
// there: then *status is DOS_NAME_TAKEN and errno EEXIST.
bool create_stream_file(int slot, const char* name, int16_t* status);

// Writes all `n` bytes or fails; returns how many were written. A full disk
// or a file-size limit shows as a short count.
size_t write_stream_file(int slot, const unsigned char* p, size_t n);

// Reads up to `n` bytes: how many (0 at the end), or -1.
long read_stream_file(int slot, unsigned char* p, size_t n);

bool seek_stream_file(int slot, uint32_t offset);

// Commits the file's data and length to the disk.
bool commit_stream_file(int slot);

// The stop handlers no longer remove the file of `slot`: it is being closed.
void stop_guarding(int slot);

// Closes the file of `slot`; with `remove`, an unfinished file that it was
// writing goes, wherever it has been moved since. False when the close
// failed.
bool close_stream_file(int slot, bool remove);

}  // namespace host::dosfs
