// What the Windows file services share: handles, names in UTF-8 and UTF-16,
// the drives and the directories they hold open, and the resolution of a DOS
// name beneath a drive's folder. Every open after a drive's mapping is made
// relative to a directory handle held by the layer (NtCreateFile with a root
// directory), so a folder renamed meanwhile sends nothing elsewhere and
// paths past 260 characters work. The test hooks and the stream cleanup that
// run control calls are declared in dos_resolve.h (test_hooks.cpp is shared).
#pragma once
#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "dos_fs.h"
#include "drive_table.h"

namespace host::win32fs {

// A handle, closed when its holder goes.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE x) : h(x) {}
    Handle(Handle&& o) noexcept : h(o.h) { o.h = INVALID_HANDLE_VALUE; }
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            h = o.h;
            o.h = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    bool ok() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    void reset() {
        if (ok()) CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
};

// The errno that files_last_failure documents for Windows error `error`
// (errors.cpp).
int errno_of(DWORD error);

std::wstring wide(const std::string& utf8);
std::string utf8(const wchar_t* s, size_t n);
std::string utf8(const std::wstring& s);
// A second handle of the same object, or an invalid one.
HANDLE duplicate(HANDLE h);

// ---- drives (drives.cpp)

// The held folder of drive `d`; INVALID_HANDLE_VALUE for an unmapped drive.
// The letters themselves, their paths and current directories are
// drive_table.h's.
HANDLE drive_root(int d);

// The directories the run has written in, as on Linux (dos_resolve.h): held
// until dos_unlock_dir or drives_reset. held_dir returns a duplicate or an
// invalid handle.
void hold_dir(int d, const std::string& key, HANDLE dir, const std::string& rel);
HANDLE held_dir(int d, const std::string& key, std::string* rel);
void release_held_dirs();

// ---- opening beneath a directory (nt_open.cpp)

// Opens entry `name` of directory `dir` (no path, one name) with NtCreateFile,
// never following a reparse point: one found is refused, as a link leading
// anywhere is. `disposition` and `options` are NtCreateFile's (FILE_OPEN,
// FILE_CREATE, FILE_OVERWRITE_IF; FILE_DIRECTORY_FILE, ...). A sharing
// violation (another program holds the file) is tried again for 2 s; after
// that the failure names `host_path` on standard error. Returns the Win32
// error (0 on success).
DWORD open_beneath(HANDLE dir, const std::string& name, ACCESS_MASK access, ULONG disposition,
                   ULONG options, ULONG attributes, const std::string& host_path, Handle* out);

struct DirEntry {
    std::string name;  // UTF-8
    DWORD attributes;
};
// The entries of directory `dir` but "." and ".."; false when it cannot be read.
bool list_dir(HANDLE dir, std::vector<DirEntry>* out);

// The volume and file ID of an open file or directory, and its count of names.
struct FileId {
    DWORD volume = 0;
    uint64_t index = 0;
    DWORD links = 0;
    bool operator==(const FileId& o) const { return volume == o.volume && index == o.index; }
};
bool file_id(HANDLE h, FileId* out);

// ---- name resolution (resolve.cpp)

struct Resolved {
    int drive = -1;
    std::vector<std::string> path;  // the DOS components from the top, upper case
    Handle dir;                     // the directory that holds the entry
    std::string dir_key;            // its DOS path, as hold_dir takes it
    std::string dir_rel;            // its host path beneath the drive's folder
    std::string name;               // the entry's host name in `dir`; "." for the folder itself
    bool exists = false;
    DWORD attributes = 0;  // where it exists
    std::string host;      // the host path, for messages and tests
    bool is_dir() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    // A plain file: no directory and no reparse point (a link, a junction).
    bool is_file() const {
        return exists && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                         FILE_ATTRIBUTE_DEVICE));
    }
};

// As on Linux: with `allow_new`, a last component that names nothing
// resolves to a new name (a valid 8.3 name, as typed). A reparse point on the
// way is refused; as the last component, it resolves as the entry it is.
bool resolve(const char* dos_name, bool allow_new, Resolved* out);

// Opens what `r` names in its directory (see open_beneath).
DWORD open_resolved(const Resolved& r, ACCESS_MASK access, ULONG disposition, ULONG options,
                    Handle* out, ULONG attributes = 0);

void hold_parent(const Resolved& r);
void hold_itself(const Resolved& r, HANDLE h);

// ---- renames (dir_changes.cpp)

void forget_moved_away();
void let_go_of_lock();

// Sets the attributes of open file `h` (none: FILE_ATTRIBUTE_NORMAL).
bool set_attributes(HANDLE h, DWORD attributes);

// Marks open file `h` to go when its last handle closes (it must have been
// opened with DELETE access).
bool delete_on_close(HANDLE h);

}  // namespace host::win32fs
