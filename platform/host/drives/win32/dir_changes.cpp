// Rename, remove, the commit of a directory, the lock of one, and the free
// room of a drive, on Windows. Each change acts through handles opened
// beneath the held directories.
#include <winternl.h>
#include <errno.h>
#include <stdio.h>

#include "dos_resolve.h"
#include "entry_changes.h"
#include "files.h"
#include "machine_time.h"
#include "win32_drives.h"
#include "dos_names.h"

namespace host::win32fs {
namespace {

// The lock of dos_lock_dir: a named mutex of the directory's volume and file
// ID, which every run of the installer on this machine asks for. Windows
// keeps no byte-range locks on directories; a mutex whose holder ends
// without letting go is handed on as abandoned, as a lock goes with its
// process.
Handle lock_mutex;

// As on Linux (dir_changes.cpp): a file that a rename of the run moved away,
// so that the file renamed onto its DOS name takes its host name (its case)
// and attributes.
struct MovedAway {
    FileId dir;
    std::string name;
    DWORD attributes;
};
constexpr size_t MAX_MOVED = 256;
std::vector<MovedAway> moved_away;

constexpr DWORD KEPT_ATTRIBUTES =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

using dosname::upper;

bool same_name(const std::string& a, const std::string& b) {
    return CompareStringOrdinal(wide(a).c_str(), -1, wide(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

int coming_home(const Resolved& to) {
    FileId dir;
    if (to.path.empty() || !file_id(to.dir.h, &dir)) return -1;
    for (size_t i = moved_away.size(); i-- > 0;) {
        const MovedAway& m = moved_away[i];
        if (!(m.dir == dir) || upper(m.name) != to.path.back()) continue;
        Handle there;
        if (open_beneath(to.dir.h, m.name, 0, FILE_OPEN, 0, 0, to.host, &there) ==
            ERROR_FILE_NOT_FOUND)
            return static_cast<int>(i);
    }
    return -1;
}

// Gives open file `h` the name `name` in directory `dir`, never replacing
// what is there (NtSetInformationFile, which takes the directory's handle;
// Wine refuses SetFileInformationByHandle's rename with a root directory).
DWORD place(HANDLE h, HANDLE dir, const std::string& name) {
    const std::wstring w = wide(name);
    std::vector<unsigned char> buf(sizeof(FILE_RENAME_INFORMATION) + w.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buf.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = dir;
    info->FileNameLength = ULONG(w.size() * sizeof(wchar_t));
    memcpy(info->FileName, w.data(), info->FileNameLength);
    IO_STATUS_BLOCK io;
    const NTSTATUS st = NtSetInformationFile(h, &io, info, ULONG(buf.size()),
                                             FILE_INFORMATION_CLASS(FileRenameInformation));
    return st == 0 ? 0 : RtlNtStatusToDosError(st);
}

bool is_taken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

}  // namespace

void forget_moved_away() { moved_away.clear(); }

bool set_attributes(HANDLE h, DWORD attributes) {
    FILE_BASIC_INFO info = {};
    info.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info) != 0;
}

void let_go_of_lock() {
    if (lock_mutex.ok()) ReleaseMutex(lock_mutex.h);
    lock_mutex.reset();
}

bool delete_on_close(HANDLE h) {
    FILE_DISPOSITION_INFO info = {TRUE};
    return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

}  // namespace host::win32fs

using host::win32fs::Handle;
using host::win32fs::Resolved;

namespace host::dosfs {
namespace {

namespace w = win32fs;

// Fails (1) with errno for Windows error `error`.
int16_t failed(DWORD error) {
    errno = w::errno_of(error);
    return 1;
}

// Fails (1) with errno `error`.
int16_t fail(int error) {
    errno = error;
    return 1;
}

// Not a plain file: a directory, or another kind of entry DOS cannot open.
int16_t not_a_file(const w::Resolved& r) { return fail(r.is_dir() ? EISDIR : EPERM); }

}  // namespace

int16_t rename_entry(const char* from, const char* to) {
    w::Resolved src, dst;
    if (!w::resolve(from, false, &src)) return 1;
    if (!src.is_file()) return not_a_file(src);
    // Both names on the same drive, as DOS requires.
    if (drive_of(from) != drive_of(to)) return fail(EXDEV);
    if (!w::resolve(to, true, &dst)) return 1;
    Handle file;
    DWORD error = w::open_resolved(src, DELETE, FILE_OPEN, FILE_NON_DIRECTORY_FILE, &file);
    if (error != 0) return failed(error);
    const int home = w::coming_home(dst);
    if (home >= 0) {
        dst.name = w::moved_away[size_t(home)].name;
    } else if (dst.exists) {
        // A rename cut off between its link and its unlink left both names on
        // one file (another entry than `from`'s own): it is completed.
        Handle other;
        w::FileId a, b;
        const bool same_entry = src.path.size() == dst.path.size() && src.dir_key == dst.dir_key &&
                                w::same_name(src.name, dst.name);
        if (!same_entry && dst.is_file() &&
            w::open_resolved(dst, 0, FILE_OPEN, FILE_NON_DIRECTORY_FILE, &other) == 0 &&
            w::file_id(file.h, &a) && w::file_id(other.h, &b) && a == b && a.links >= 2) {
            if (!w::delete_on_close(file.h)) return failed(GetLastError());
            return 0;
        }
        errno = EEXIST;
        return DOS_NAME_TAKEN;
    }
    name_checked(to);
    w::hold_parent(src);
    w::hold_parent(dst);
    error = w::place(file.h, dst.dir.h, dst.name);
    if (error != 0) {
        failed(error);
        return w::is_taken(error) ? DOS_NAME_TAKEN : 1;
    }
    if (home >= 0) {
        w::set_attributes(file.h, w::moved_away[size_t(home)].attributes);
        w::moved_away.erase(w::moved_away.begin() + home);
    }
    w::FileId dir;
    if (w::file_id(src.dir.h, &dir)) {
        if (w::moved_away.size() >= w::MAX_MOVED) w::moved_away.erase(w::moved_away.begin());
        w::moved_away.push_back({dir, src.name, src.attributes & w::KEPT_ATTRIBUTES});
    }
    return 0;
}

int16_t remove_entry(const char* name) {
    w::Resolved r;
    if (!w::resolve(name, false, &r)) return 1;
    // A reparse point goes itself, never what it leads to.
    if (r.is_dir()) return not_a_file(r);
    // DOS refuses to remove a read-only file, whoever runs it.
    if (r.attributes & FILE_ATTRIBUTE_READONLY) return fail(EACCES);
    w::hold_parent(r);
    Handle h;
    const DWORD error = w::open_resolved(r, DELETE, FILE_OPEN, FILE_NON_DIRECTORY_FILE, &h);
    if (error != 0) return failed(error);
    return w::delete_on_close(h.h) ? 0 : failed(GetLastError());
}

int16_t commit_entries(const char* name) {
    w::Resolved r;
    if (!w::resolve(name, true, &r)) return 1;
    w::hold_parent(r);
    // The directory's own handle, opened for writing, is what Windows
    // flushes a directory's entries through.
    Handle dir;
    const DWORD error = w::open_beneath(r.dir.h, "", FILE_LIST_DIRECTORY | FILE_ADD_FILE, FILE_OPEN,
                                        FILE_DIRECTORY_FILE, 0, r.host, &dir);
    if (error != 0) return failed(error);
    return FlushFileBuffers(dir.h) ? 0 : failed(GetLastError());
}

}  // namespace host::dosfs

int16_t dos_lock_dir(const char* name) {
    namespace w = host::win32fs;
    host::note_call(host::PlatformCall::disk_io);
    w::let_go_of_lock();
    Resolved r;
    if (!w::resolve(name, false, &r) || !r.is_dir()) return 1;
    Handle dir;
    w::FileId id;
    if (w::open_resolved(r, FILE_LIST_DIRECTORY, FILE_OPEN, FILE_DIRECTORY_FILE, &dir) != 0 ||
        !w::file_id(dir.h, &id))
        return 1;
    wchar_t mutex_name[96];
    swprintf(mutex_name, 96, L"Local\\3dfxwrec-dir-%08lx-%016llx", (unsigned long)id.volume,
             (unsigned long long)id.index);
    Handle m(CreateMutexW(nullptr, FALSE, mutex_name));
    if (!m.ok()) return 1;
    const DWORD got = WaitForSingleObject(m.h, INFINITE);
    if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) return 1;
    w::lock_mutex = std::move(m);
    w::hold_itself(r, dir.h);
    host::dosfs::note_lock(true);
    host::dosfs::lock_taken(name);
    return 0;
}

void dos_unlock_dir(void) {
    host::dosfs::note_lock(false);
    host::win32fs::let_go_of_lock();
    host::win32fs::release_held_dirs();
    host::win32fs::forget_moved_away();
}

int16_t dos_disk_free(char drive, uint32_t* clusters, uint32_t* cluster_bytes) {
    namespace w = host::win32fs;
    host::note_call(host::PlatformCall::disk_io);
    const int d = (drive >= 'a' && drive <= 'z') ? drive - 'a' : drive - 'A';
    const std::string& root = host::dosfs::drive_root_path(d);
    if (root.empty() || !clusters || !cluster_bytes) return 1;
    std::wstring path = w::wide(root) + L"\\";
    ULARGE_INTEGER free_bytes;
    if (!GetDiskFreeSpaceExW(path.c_str(), &free_bytes, nullptr, nullptr)) return 1;
    // The cluster of the volume that holds the folder.
    wchar_t volume[MAX_PATH];
    DWORD sectors = 0, bytes = 0, free_clusters = 0, total = 0;
    uint64_t size = 4096;
    if (GetVolumePathNameW(path.c_str(), volume, MAX_PATH) &&
        GetDiskFreeSpaceW(volume, &sectors, &bytes, &free_clusters, &total) && sectors && bytes)
        size = uint64_t(sectors) * bytes;
    const uint64_t n = free_bytes.QuadPart / size;
    *clusters = n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
    *cluster_bytes = uint32_t(size);
    return 0;
}
