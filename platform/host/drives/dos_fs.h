// DOS drives on the host: each drive letter may be mapped onto a host folder.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <functional>
#include <string>
#include <vector>

namespace host {

// Unmaps every drive and closes every stream.
void drives_reset();

// Maps drive `letter` (A..Z, either case) onto the host folder `dir`, which
// must exist. Returns false and fills *error otherwise.
bool drives_map(char letter, const std::string& dir, std::string* error);

// Makes `letter` the current drive and `dos_dir` (e.g. "\\" or "\\GAMES") its
// current directory. Returns false and fills *error when it does not resolve.
bool drives_set_current(char letter, const std::string& dos_dir, std::string* error);

// The host path that a DOS name resolves to, or "" when it does not resolve
// (unmapped drive, refused component, missing parent).
std::string drives_host_path(const char* dos_name);

// Why the last dos_keep_attrs failed for a file's owner: this process may not
// give a file of its own the owner and group of the file that it replaces (it
// runs as another user than root and the file is another user's, or of a
// group that it is not in). `path` is that file's host path, `owner` and
// `group` its owner's and group's names (their numbers where the system
// names none); all empty until such a refusal and after drives_reset.
struct KeepRefusal {
    std::string path;
    std::string owner;
    std::string group;
};
const KeepRefusal& files_keep_refusal();

// Closes every open stream and removes the files that were still being written.
void files_abort_cleanup();

// For tests: the DOS names given to dos_getattr since the last drives_reset,
// in order (the first 1,024 of them).
const std::vector<std::string>& files_attr_queries();

// For tests: how many directory listings name resolution keeps for later
// lookups (dir_listings.cpp says when it keeps one).
size_t files_kept_listings();

// For tests: how many times name resolution has read a directory's names
// since the last drives_reset.
size_t files_listings_read();

// For tests: runs hook(n) after every dos_fwrite, n counting the dos_fwrite
// calls since the hook was set (so a test can press a key at a given chunk).
// An empty hook removes it; drives_reset removes it too.
void files_set_write_hook(std::function<void(uint32_t)> hook);

// For tests: hook(n, from, to) runs before every dos_rename with the DOS names
// it was given, n counting the dos_rename calls since the hook was set. The
// rename goes ahead only when the hook returns true; otherwise it fails and
// both names stay as they are. The hook may also change the files itself (as
// another run at the same time would). An empty hook removes it; drives_reset
// removes it too.
void files_set_rename_hook(
    std::function<bool(uint32_t n, const std::string& from, const std::string& to)> hook);

// The same for dos_remove: hook(n, name) runs before every dos_remove.
void files_set_remove_hook(std::function<bool(uint32_t n, const std::string& name)> hook);

// The file services whose failures are recorded (files_last_failure); the
// first six are also the changes that the fault hook sees (open and read
// never are).
enum class FileOp { create, write, commit, rename, remove, commit_dir, open, read };

// The operation in words, for messages: "create", "write", "commit",
// "rename", "remove", "directory commit", "open", "read".
const char* file_op_name(FileOp op);

// The last failure of a file service: which one failed (a write that fails
// only when the stream is flushed or closed counts as a write), the DOS name
// it was given (for a write or a commit, the name the stream was opened by;
// for a rename, the old name, and `new_name` the new one) and the host's
// error, errno as the failing host call left it. Where the drives layer
// itself refused, it names the cause as that errno: ENOENT for a name that
// resolves to nothing, ENOTDIR for a component that is no directory, EINVAL
// for a name DOS cannot hold, ENODEV for an unmapped drive, EXDEV for a link
// that leads out of the drive or a rename across drives, EEXIST for a name
// that is taken, EACCES for a read-only file, EISDIR for a directory where a
// file was wanted (EPERM for another kind of entry), EMFILE when every stream
// is open, EBADF for a stream that is not open (or not open for writing),
// ENOSPC for a write that the disk took short without an error, EIO for a
// refusal of a test hook.
// The record stays until the next failure; files_last_failure is null before
// the first one and after drives_reset. While dos_lock_dir's lock is held (a
// copy and its undo), a create or rename refused because its name is taken
// does not replace the record of another change that failed under the lock:
// the undo tries such a rename to complete a placing that a crash cut off,
// and a taken name is its answer there, not why the copy failed.
struct FileFailure {
    FileOp op;
    std::string dos_name;
    std::string new_name;
    int host_error;
};
const FileFailure* files_last_failure();

// For tests: hook(n, op, name) runs before every file change (dos_fcreate,
// dos_fwrite, dos_fcommit, dos_rename, dos_remove, dos_commit_dir) with the
// DOS name it concerns (for a write or a commit, the name the stream was
// opened by; for a rename, the old name), n counting all of them from 1 since
// the hook was set. The change goes ahead only when the hook returns true;
// otherwise it fails as a full disk or a refusing file system would make it
// fail. The hook may also end the process, as a crash there would. An empty
// hook removes it; drives_reset removes it too.
void files_set_fault_hook(std::function<bool(uint32_t n, FileOp op, const std::string& name)> hook);

// For tests: hook(to) runs in dos_rename once it has found the new name `to`
// free, just before the file takes it, so that a test can make the name
// appear in between, as another process could. An empty hook removes it;
// drives_reset removes it too.
void files_set_name_checked_hook(std::function<void(const std::string& to)> hook);

// hook(dir) runs in every dos_lock_dir that takes its lock, with the DOS name
// it was given: the program takes that lock before it changes anything in a
// game directory, so the launcher looks there at what the copy is about to
// replace, with other runs kept out. The hook may end the run (abort_run):
// the lock is let go first. An empty hook removes it; drives_reset removes it
// too.
void files_set_lock_hook(std::function<void(const std::string& dir)> hook);

// For tests: hook(name) runs in dos_rename's link way (below) between the
// hard link that gives the file its new host name `name` and the unlink of
// the old one, so that a test can end the process there, as a crash would.
// An empty hook removes it; drives_reset removes it too.
void files_set_linked_hook(std::function<void(const std::string& name)> hook);

// For tests: hook(host) runs just before an entry that a name resolved to is
// opened (or created where it was free), with the entry's host path, so that
// a test can put something else there in between, as another process could.
// An empty hook removes it; drives_reset removes it too.
void files_set_open_hook(std::function<void(const std::string& host)> hook);

// How dos_rename places a file under a name that must not be taken: the
// no-replace rename; where the file system refuses that, a hard link and the
// removal of the old name; where it refuses links too (exFAT through FUSE), a
// plain rename after a last check that the name is still free.
enum class RenameWay { no_replace, link, checked };

// dos_rename starts at no_replace in a directory and takes the next way once
// the file system of that directory has refused one; it remembers the way
// per directory (dir_changes.cpp) until drives_reset.
// For tests only: starts dos_rename at `way` in every directory, as a file
// system that refuses the ways before it would make it. drives_reset
// restores no_replace.
void files_force_rename_way(RenameWay way);

// For tests: the way dos_rename starts at in directory `dos_dir` now (the
// way forced for all when the directory has learnt none); no_replace for a
// name that resolves to no directory.
RenameWay files_rename_way_in(const char* dos_dir);

}  // namespace host
