// How a DOS name becomes a host path, shared by the file services on the host.
#pragma once
#include <sys/stat.h>

#include <string>

#include "dos_fs.h"

namespace host::dosfs {

struct Resolved {
    std::string host;   // the host path (symbolic links resolved)
    bool exists;        // false: a new name in an existing directory
    std::string entry;  // the directory entry of the last component: a link itself, not its target
    struct stat st{};   // where it exists: the status of `host`, taken as it was resolved
    std::string root{};  // the drive's folder
    dev_t root_dev = 0;  // the folder as resolve() found it at that path (0: not looked at)
    ino_t root_ino = 0;
};

// Resolves `dos_name` on its drive. With `allow_new`, a last component that
// names nothing resolves to a new file of that name, as typed, in the
// resolved parent directory (it must be a valid 8.3 name). Fails for unmapped
// drives, empty, "." and ".." components, missing parents and anything whose
// real path lies outside the drive's folder.
bool resolve(const char* dos_name, bool allow_new, Resolved* out);

// Resolves the directory of `dos_name` as resolve does, but takes its last
// component as the directory entry it names, whatever that is: a link is not
// followed, wherever it points or whether it points anywhere (host = entry).
// A name that matches no entry resolves as a new name, as with allow_new.
bool resolve_entry(const char* dos_name, Resolved* out);

// The index (0 for A:) of the drive that `dos_name` is on: its own letter or
// the current drive; -1 for a letter that names no drive.
int drive_of(const char* dos_name);

// Opens `path`, the host or entry path of `r`, as openat(2) does, but walks
// it beneath the drive's folder and follows no link on the way: a directory
// on the path that has been replaced since `r` was resolved (by a link out of
// the drive, say) makes it fail instead of reaching somewhere else.
int open_resolved(const Resolved& r, const std::string& path, int flags, mode_t mode = 0);

// The directory that holds the entry `path` of `r`, opened as open_resolved
// does with `flags`, and the entry's name in it (for the *at calls).
int open_parent(const Resolved& r, const std::string& path, int flags, std::string* name);

// Drops what resolve() remembers of the directory that holds the host entry
// `entry`: called after every change made to its names (create, rename, remove).
void names_changed(const std::string& entry);

// The layer itself has just created, removed or renamed (renameat2) the host
// entry: what resolve() remembers of its directory follows the change.
void name_created(const std::string& entry);
void name_removed(const std::string& entry);
void name_moved(const std::string& from, const std::string& to);

// Closes every handle and stream; with `remove_written`, deletes the files
// that were open for writing.
void close_all_handles();
void close_all_streams(bool remove_written);

// Deletes the files that are open for writing, from a signal handler: only
// async-signal-safe calls, nothing closed or freed.
void unlink_written_streams_now();

// Counts one more write for the test hook (dos_fs.h).
void note_write();

// Asks the fault hook (dos_fs.h) whether change `op` of `name` may go ahead.
bool fault_allows(FileOp op, const char* name);

}  // namespace host::dosfs
