// What the file services on the host share: the drives and the directories
// they hold open, name resolution beneath a held descriptor, the kept
// directory listings, and the test hooks.
#pragma once
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dos_fs.h"
#include "drive_table.h"

namespace host::dosfs {

// A descriptor, closed when its holder goes.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd = o.fd;
            o.fd = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    // Leaves errno as it was: a descriptor often goes as a failure returns.
    void reset() {
        const int error = errno;
        if (fd >= 0) close(fd);
        fd = -1;
        errno = error;
    }
};

// ---- drives (drives.cpp; the letters are drive_table.h's)

// The mapped folder of drive `d`, held open since it was mapped (O_PATH); -1
// for an unmapped drive.
int drive_root_fd(int d);

// The directories that the run has written in, held open until dos_unlock_dir
// or drives_reset, so that a rename or a swap of one of them meanwhile sends
// nothing elsewhere and strands nothing. `key` is the directory's DOS path on drive `d`
// (upper-case components joined by backslashes, "" for the top), `rel` its
// host path beneath the drive's folder ("" for the folder itself).
void hold_dir(int d, const std::string& key, int fd, const std::string& rel);
// The held directory of that key: a duplicate of its descriptor (the caller
// closes it) and its `rel`; -1 when none is held. A held directory that has
// been removed is let go: nothing can be made in it any more.
int held_dir(int d, const std::string& key, std::string* rel);
void release_held_dirs();

// ---- name resolution (resolve.cpp)

struct Resolved {
    int drive = -1;
    std::vector<std::string> path;  // the DOS components from the top, upper case
    Fd dir;                         // the directory that holds the entry (O_PATH)
    std::string dir_key;            // that directory's DOS path, as hold_dir takes it
    std::string dir_rel;            // its host path beneath the drive's folder
    std::string name;               // the entry's host name in `dir`; "." for the folder itself
    bool exists = false;            // false: a new name, as typed, in an existing directory
    struct stat st {};  // where it exists: the entry's status, or its target's for a followed link
    bool followed = false;  // the entry is a link, followed to `link`
    std::string link;       // its target's path beneath the drive's folder ("" for the folder)
    std::string host;       // the host path, for messages and tests
};

// Resolves `dos_name` on its drive. With `allow_new`, a last component that
// names nothing resolves to a new file of that name, as typed, in the
// resolved parent directory (it must be a valid 8.3 name). Fails for unmapped
// drives, empty names, "." and ".." components, missing parents and links
// that lead out of the drive's folder. Empty components count for nothing.
bool resolve(const char* dos_name, bool allow_new, Resolved* out);

// Resolves the directory of `dos_name` as resolve does, but takes its last
// component as the directory entry it names, whatever that is: a link is not
// followed, wherever it points or whether it points anywhere. A name that
// matches no entry resolves as a new name, as with allow_new.
bool resolve_entry(const char* dos_name, Resolved* out);

// Opens what `r` resolved to, as openat(2) does: the entry in its held
// directory without following a link, or a followed link's target walked
// beneath the drive's folder.
int open_resolved(const Resolved& r, int flags, mode_t mode = 0);

// The directory that holds the file `r` resolved to (a followed link's
// target's), opened O_PATH, and the file's name in it.
int open_file_dir(const Resolved& r, std::string* name);

// Holds the directory of `r` for the run (hold_dir); hold_itself holds the
// directory that `r` names, open as `fd`.
void hold_parent(const Resolved& r);
void hold_itself(const Resolved& r, int fd);

// ---- renames and removes (dir_changes.cpp)

// Forgets the files that renames of the run moved away (dos_rename).
void forget_moved_away();
// Forgets the rename way learnt for each directory.
void forget_rename_ways();
// Removes, committed, the host-name records that this run's renames into
// directory `dir_fd` used, once that directory is committed. False when a
// removal could not be committed.
bool drop_spent_records(int dir_fd);
// Closes the lock of dos_lock_dir, if any.
void let_go_of_lock();

// ---- what a replaced file passes on (kept_attrs.cpp)

// The host name recorded on the file that `fd` holds (O_PATH will do): the
// name that its DOS name had before the file was last renamed, or the name
// of the file it is to replace; "" for none, or where the file system keeps
// no extended attributes.
std::string recorded_host_name(int fd);
// The host name to record for a file listed as `listed` that the program
// names `dos_name`: "" where the name as the program types it makes the
// same host name again (a name is made as it is typed), else `listed`.
std::string name_to_record(const char* dos_name, const std::string& listed);
// Records host name `name` on the open file `fd`; with "" any record goes.
// True when that changed the file, which the caller then commits.
bool record_host_name(int fd, const std::string& name);

// ---- kept listings (dir_listings.cpp)

enum class Lookup { found, absent, no_directory };

// The entry of the open directory `dir` (status `dir_st`) that DOS component
// `comp` names (dosname::match_entry), and its lstat.
Lookup find_entry(int dir, const struct stat& dir_st, const std::string& comp, std::string* found,
                  struct stat* st);

// The name under which directory `dir` lists the entry that `name` found:
// `name` itself where the directory holds it as it is, which a file system
// that tells case apart always does; else the first in byte order of those
// that match it in another case, as a lookup on a file system that does not
// (exFAT, FAT) finds an entry by any case of its name. It reads the
// directory where no listing of it is kept.
std::string listed_name(int dir, const std::string& name);

// Takes the changes that other processes made since the last call: the
// listings of the directories they changed are dropped.
void take_changes();

// The layer's own change of entry `name` in directory `dir`: the kept
// listing follows it, and the event it raises (IN_CREATE, IN_DELETE,
// IN_MOVED_FROM or IN_MOVED_TO) is expected by settle_own_changes.
void own_name_added(int dir, const std::string& name, uint32_t event);
void own_name_removed(int dir, const std::string& name, uint32_t event);
// Reads the events raised since: the expected ones are taken as the layer's
// own, any other drops the listing it concerns, as does an expected one that
// did not come.
void settle_own_changes();
// Drops what is kept of directory `dir` (after a change whose outcome is not
// known, such as a failed call).
void forget_dir(int dir);
// Forgets every listing, closes the queue with its watches, and forgets which
// file systems were found local (each device is asked once) and the count of
// listings read.
void reset_listings();
size_t kept_listings();
size_t listings_read();

// ---- handles and streams (handle_table.cpp, stream_pool.cpp, stream_files.cpp)

// Closes every handle and stream; with `remove_written`, deletes the files
// that were open for writing.
void close_all_handles();
void close_all_streams(bool remove_written);

// Deletes the files that are open for writing, from a signal handler: only
// async-signal-safe calls (unlinkat in each file's held directory), nothing
// closed or freed. Returns how many it removed.
int unlink_written_streams_now();

// ---- the record of the last failure (failures.cpp)

// Records that `op` of `name` failed with host error `error` (errno, or the
// cause that files_last_failure documents); `new_name` for a rename.
void record_failure(FileOp op, const char* name, int error, const char* new_name = nullptr);
void forget_failure();
// Notes that dos_lock_dir took its lock (true) or dos_unlock_dir let it go:
// while it is held, a name found taken does not replace the record of a
// failed change made under it.
void note_lock(bool held);
// Records why dos_keep_attrs refused (files_keep_refusal); forgets it.
void record_keep_refusal(const KeepRefusal& why);
void forget_keep_refusal();

// ---- test hooks (test_hooks.cpp)

// Counts one more write for the write hook (dos_fs.h).
void note_write();
// Asks the fault hook (dos_fs.h) whether change `op` of `name` may go ahead.
bool fault_allows(FileOp op, const char* name);
bool rename_allowed(const char* from, const char* to);
bool remove_allowed(const char* name);
// Runs the name-checked hook of dos_rename.
void name_checked(const char* to);
// Runs the lock hook (dos_fs.h) once dos_lock_dir holds the lock: what the
// lock now keeps from other runs is looked at. A hook that ends the run
// (throws) lets the directory go first.
void lock_taken(const char* dir);
// Runs the linked hook of dos_rename's link way.
void linked(const std::string& name);
// Runs the open hook before resolved entry `host` is opened.
void about_to_open(const std::string& host);
// The way that files_force_rename_way set for dos_rename to start at.
RenameWay forced_rename_way();
void log_attr_query(const char* name);
void reset_test_hooks();

}  // namespace host::dosfs
