// A DOS name becomes a directory handle and an entry name on Windows, as on
// Linux: component by component from the drive's held folder (or the nearest
// held directory on the way), each directory opened relative to the one
// before, its entries matched by the rules of dos_names.h.
#include <winternl.h>

#include <errno.h>

#include "dos_names.h"
#include "dos_resolve.h"
#include "win32_drives.h"

namespace host::win32fs {
namespace {

std::string join(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "\\" + name;
}

std::string host_path(int d, const std::string& rel) {
    const std::string& root = dosfs::drive_root_path(d);
    if (rel.empty()) return root;
    return root.back() == '\\' ? root + rel : root + "\\" + rel;
}

// The entry of `dir` that DOS component `comp` names. The directory is read
// through a handle of its own, opened for this: a handle that has read it
// before (or a duplicate of one) may give the entries it found then. Where
// it cannot be read, *readable is false and errno says why.
bool find_entry(HANDLE dir, const std::string& comp, DirEntry* found, bool* readable) {
    std::vector<DirEntry> entries;
    Handle fresh;
    DWORD error =
        open_beneath(dir, "", FILE_LIST_DIRECTORY, FILE_OPEN, FILE_DIRECTORY_FILE, 0, "", &fresh);
    if (error == 0 && !list_dir(fresh.h, &entries)) error = GetLastError();
    *readable = error == 0;
    if (!*readable) {
        errno = errno_of(error);
        return false;
    }
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const DirEntry& e : entries) names.push_back(e.name);
    std::string name;
    if (!dosname::match_entry(names, comp, &name)) return false;
    for (const DirEntry& e : entries)
        if (e.name == name) *found = e;
    return true;
}

}  // namespace

// On failure errno says why, as files_last_failure documents.
bool resolve(const char* dos_name, bool allow_new, Resolved* out) {
    using dosfs::refuse;
    if (!dos_name) return refuse(EINVAL);
    int d;
    std::vector<std::string> typed;
    if (!dosfs::parse_dos_name(dos_name, &d, &typed)) return false;
    out->drive = d;
    out->path.clear();
    for (const std::string& c : typed) out->path.push_back(dosname::upper(c));
    const size_t n = typed.size();
    if (n == 0) {
        out->dir = Handle(duplicate(drive_root(d)));
        out->dir_key.clear();
        out->dir_rel.clear();
        out->name = ".";
        out->exists = true;
        out->attributes = FILE_ATTRIBUTE_DIRECTORY;
        out->host = host_path(d, "");
        return out->dir.ok() || refuse(errno_of(GetLastError()));
    }
    size_t k = n - 1;
    std::string rel;
    Handle dir;
    for (; k > 0; --k) {
        HANDLE h = held_dir(d, dosfs::key_of(out->path, k), &rel);
        if (h != INVALID_HANDLE_VALUE) {
            dir = Handle(h);
            break;
        }
    }
    if (k == 0) {
        dir = Handle(duplicate(drive_root(d)));
        rel.clear();
    }
    if (!dir.ok()) return refuse(errno_of(GetLastError()));
    for (size_t i = k; i < n; ++i) {
        const bool last = i + 1 == n;
        // Only a name that DOS can hold finds anything, or is made, as on
        // Linux: no `A=B` finds the host's `a=b`.
        if (!dosname::is_valid_83(typed[i])) return refuse(EINVAL);
        DirEntry e;
        bool readable;
        const bool found = find_entry(dir.h, typed[i], &e, &readable);
        if (!readable) return false;
        if (last) {
            out->dir_key = dosfs::key_of(out->path, n - 1);
            out->dir_rel = rel;
            out->dir = std::move(dir);
            if (!found) {
                if (!allow_new) return refuse(ENOENT);
                out->name = typed[i];
                out->exists = false;
                out->attributes = 0;
                out->host = host_path(d, join(rel, typed[i]));
                return true;
            }
            out->name = e.name;
            out->exists = true;
            out->attributes = e.attributes;
            out->host = host_path(d, join(rel, e.name));
            return true;
        }
        // A directory on the way, never a reparse point: a link or junction
        // could lead out of the drive's folder.
        if (!found) return refuse(ENOENT);
        if (e.attributes & FILE_ATTRIBUTE_REPARSE_POINT) return refuse(EXDEV);
        if (!(e.attributes & FILE_ATTRIBUTE_DIRECTORY)) return refuse(ENOTDIR);
        Handle next;
        const DWORD error =
            open_beneath(dir.h, e.name, FILE_LIST_DIRECTORY | FILE_TRAVERSE, FILE_OPEN,
                         FILE_DIRECTORY_FILE, 0, host_path(d, join(rel, e.name)), &next);
        if (error != 0) return refuse(errno_of(error));
        rel = join(rel, e.name);
        dir = std::move(next);
    }
    return refuse(EINVAL);
}

DWORD open_resolved(const Resolved& r, ACCESS_MASK access, ULONG disposition, ULONG options,
                    Handle* out, ULONG attributes) {
    if (r.name == ".") {
        *out = Handle(duplicate(r.dir.h));
        return out->ok() ? 0 : GetLastError();
    }
    return open_beneath(r.dir.h, r.name, access, disposition, options, attributes, r.host, out);
}

void hold_parent(const Resolved& r) { hold_dir(r.drive, r.dir_key, r.dir.h, r.dir_rel); }

void hold_itself(const Resolved& r, HANDLE h) {
    if (r.name == ".") return;  // the drive's folder is held already
    hold_dir(r.drive, dosfs::key_of(r.path, r.path.size()), h, join(r.dir_rel, r.name));
}

}  // namespace host::win32fs

namespace host::dosfs {

bool resolve_directory(const char* dos_name, std::vector<std::string>* path) {
    win32fs::Resolved r;
    if (!win32fs::resolve(dos_name, false, &r) || !r.is_dir()) return false;
    *path = r.path;
    return true;
}

}  // namespace host::dosfs

std::string host::drives_host_path(const char* dos_name) {
    win32fs::Resolved r;
    return win32fs::resolve(dos_name, true, &r) ? r.host : std::string();
}
