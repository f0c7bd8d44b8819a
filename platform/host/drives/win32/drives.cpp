// The drive letters on Windows: each mapped folder is opened once, with
// FILE_FLAG_BACKUP_SEMANTICS through its \\?\ path (no 260-character limit),
// and that handle is held; everything below it is opened relative to it or to
// a directory held since (win32_drives.h).
#include <array>

#include "dos_resolve.h"
#include "files.h"
#include "win32_drives.h"

namespace host {
namespace {

struct Drive {
    bool mapped = false;
    win32fs::Handle root;
    std::string path;  // its full path when it was mapped
    std::vector<std::string> cwd;
};

std::array<Drive, 26> drives;
int current_drive = 2;  // C:

struct Held {
    int drive;
    std::string key;
    win32fs::Handle dir;
    std::string rel;
};
constexpr size_t MAX_HELD = 64;
std::vector<Held> held;

int drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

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

namespace win32fs {

int drive_of(const char* dos_name) {
    return (dos_name[0] && dos_name[1] == ':') ? drive_index(dos_name[0]) : current_drive;
}

HANDLE drive_root(int d) {
    return d >= 0 && d < 26 && drives[d].mapped ? drives[d].root.h : INVALID_HANDLE_VALUE;
}

const std::string& drive_root_path(int d) {
    static const std::string none;
    return d >= 0 && d < 26 && drives[d].mapped ? drives[d].path : none;
}

const std::vector<std::string>& drive_cwd(int d) { return drives[d].cwd; }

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

void drives_reset() {
    dosfs::close_all_streams(false);
    dosfs::close_all_handles();
    win32fs::release_held_dirs();
    for (Drive& d : drives) d = Drive();
    current_drive = 2;
    win32fs::forget_moved_away();
    dosfs::reset_test_hooks();
    dos_unlock_dir();
}

bool drives_map(char letter, const std::string& dir, std::string* error) {
    int d = drive_index(letter);
    if (d < 0) {
        if (error) *error = std::string("'") + letter + "' is not a drive letter: use A to Z.";
        return false;
    }
    std::wstring plain, long_form;
    win32fs::Handle root;
    if (full_path(dir, &plain, &long_form))
        root = win32fs::Handle(
            CreateFileW(long_form.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILE_BASIC_INFO info;
    if (!root.ok() || !GetFileInformationByHandleEx(root.h, FileBasicInfo, &info, sizeof info) ||
        !(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (error)
            *error = "Cannot map drive " + std::string(1, static_cast<char>('A' + d)) + ": onto " +
                     dir + ": there is no such folder.";
        return false;
    }
    drives[d] = Drive();
    drives[d].mapped = true;
    drives[d].root = std::move(root);
    drives[d].path = win32fs::utf8(plain);
    return true;
}

bool drives_set_current(char letter, const std::string& dos_dir, std::string* error) {
    int d = drive_index(letter);
    std::string name = d < 0 ? std::string() : std::string(1, static_cast<char>('A' + d)) + ":";
    if (d < 0 || !drives[d].mapped) {
        if (error) *error = "Drive " + name + " is not mapped onto a folder: map it first.";
        return false;
    }
    win32fs::Resolved r;
    if (!win32fs::resolve((name + dos_dir).c_str(), false, &r) || !r.is_dir()) {
        if (error) *error = "The directory " + dos_dir + " does not exist on drive " + name + ".";
        return false;
    }
    drives[d].cwd = r.path;
    current_drive = d;
    return true;
}

std::string drives_host_path(const char* dos_name) {
    win32fs::Resolved r;
    return win32fs::resolve(dos_name, true, &r) ? r.host : std::string();
}

void files_abort_cleanup() {
    dosfs::close_all_streams(true);
    dosfs::close_all_handles();
}

// Windows keeps no listings: each lookup reads its directory afresh.
size_t files_kept_listings() { return 0; }
size_t files_listings_read() { return 0; }

}  // namespace host
