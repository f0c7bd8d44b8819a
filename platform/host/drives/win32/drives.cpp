// The drives' folders on Windows: each mapped folder is opened once, with
// FILE_FLAG_BACKUP_SEMANTICS through its \\?\ path (no 260-character limit),
// and that handle is held; everything below it is opened relative to it or to
// a directory held since (win32_drives.h). The letters themselves are
// drive_table.cpp's.
#include <array>

#include "dos_resolve.h"
#include "files.h"
#include "win32_drives.h"

namespace host {
namespace {

std::array<win32fs::Handle, 26> roots;

struct Held {
    int drive;
    std::string key;
    win32fs::Handle dir;
    std::string rel;
};
constexpr size_t MAX_HELD = 64;
std::vector<Held> held;

// The full path of `dir`, \ for /, and its \\?\ form for the open.
bool full_path(const std::string& dir, std::wstring* plain, std::wstring* long_form) {
    std::wstring w = win32fs::wide(dir);
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return false;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    full.resize(n);
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    *plain = full;
    if (full.compare(0, 4, L"\\\\?\\") == 0)
        *long_form = full;
    else if (full.compare(0, 2, L"\\\\") == 0)
        *long_form = L"\\\\?\\UNC\\" + full.substr(2);
    else
        *long_form = L"\\\\?\\" + full;
    return true;
}

}  // namespace

namespace dosfs {

bool open_drive_folder(int d, const std::string& dir, std::string* root, std::string* why) {
    std::wstring plain, long_form;
    win32fs::Handle folder;
    if (full_path(dir, &plain, &long_form))
        folder = win32fs::Handle(
            CreateFileW(long_form.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILE_BASIC_INFO info;
    if (!folder.ok() ||
        !GetFileInformationByHandleEx(folder.h, FileBasicInfo, &info, sizeof info)) {
        *why = drive_folder_refusal(win32fs::errno_of(GetLastError()), false);
        return false;
    }
    if (!(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *why = drive_folder_refusal(ENOTDIR, true);
        return false;
    }
    roots[size_t(d)] = std::move(folder);
    *root = win32fs::utf8(plain);
    return true;
}

void reset_host_drives() {
    win32fs::release_held_dirs();
    for (win32fs::Handle& h : roots) h.reset();
    win32fs::forget_moved_away();
}

}  // namespace dosfs

namespace win32fs {

HANDLE drive_root(int d) {
    return dosfs::drive_mapped(d) ? roots[size_t(d)].h : INVALID_HANDLE_VALUE;
}

void hold_dir(int d, const std::string& key, HANDLE dir, const std::string& rel) {
    for (const Held& h : held)
        if (h.drive == d && h.key == key) return;
    if (held.size() >= MAX_HELD) return;
    Handle own(duplicate(dir));
    if (own.ok()) held.push_back({d, key, std::move(own), rel});
}

HANDLE held_dir(int d, const std::string& key, std::string* rel) {
    for (size_t i = 0; i < held.size(); ++i) {
        Held& h = held[i];
        if (h.drive != d || h.key != key) continue;
        // One that has been removed holds nothing any more.
        FILE_STANDARD_INFO info;
        if (!GetFileInformationByHandleEx(h.dir.h, FileStandardInfo, &info, sizeof info) ||
            info.DeletePending) {
            held.erase(held.begin() + static_cast<long>(i));
            return INVALID_HANDLE_VALUE;
        }
        *rel = h.rel;
        return duplicate(h.dir.h);
    }
    return INVALID_HANDLE_VALUE;
}

void release_held_dirs() { held.clear(); }

}  // namespace win32fs

// Windows keeps no listings: each lookup reads its directory afresh.
size_t files_kept_listings() { return 0; }
size_t files_listings_read() { return 0; }

}  // namespace host
