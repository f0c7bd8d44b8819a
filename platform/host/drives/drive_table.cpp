// The drive letters, their current directories and the parts of a DOS name,
// the same on every platform (drive_table.h).
#include "drive_table.h"

#include <errno.h>
#include <string.h>

#include <array>

#include "dos_fs.h"
#include "dos_resolve.h"
#include "files.h"

namespace host {
namespace {

struct Drive {
    bool mapped = false;
    std::string root;              // the folder's real path when it was mapped
    std::vector<std::string> cwd;  // the current directory's DOS components
};

std::array<Drive, 26> drives;
int current_drive = 2;  // C:

bool separator(char c) { return c == '\\' || c == '/'; }

std::string letter_name(int d) { return std::string(1, static_cast<char>('A' + d)) + ":"; }

}  // namespace

namespace dosfs {

int drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

int drive_of(const char* dos_name) {
    return (dos_name[0] && dos_name[1] == ':') ? drive_index(dos_name[0]) : current_drive;
}

bool drive_mapped(int d) { return d >= 0 && d < 26 && drives[size_t(d)].mapped; }

const std::string& drive_root_path(int d) {
    static const std::string none;
    return drive_mapped(d) ? drives[size_t(d)].root : none;
}

const std::vector<std::string>& drive_cwd(int d) { return drives[size_t(d)].cwd; }

std::string key_of(const std::vector<std::string>& path, size_t n) {
    std::string key;
    for (size_t i = 0; i < n; ++i) key += (i ? "\\" : "") + path[i];
    return key;
}

bool refuse(int error) {
    errno = error;
    return false;
}

bool parse_dos_name(const char* dos_name, int* d, std::vector<std::string>* typed) {
    const char* p = dos_name;
    *d = drive_of(p);
    if (p[0] && p[1] == ':') p += 2;
    if (!drive_mapped(*d)) return refuse(ENODEV);
    typed->clear();
    if (separator(*p)) {
        while (separator(*p)) ++p;
    } else if (*p == 0) {
        return refuse(EINVAL);  // no name at all
    } else {
        *typed = drive_cwd(*d);
    }
    std::string comp;
    for (;; ++p) {
        if (*p && !separator(*p)) {
            comp += *p;
            continue;
        }
        if (!comp.empty()) {
            if (comp.find_first_not_of('.') == std::string::npos)
                return refuse(EINVAL);  // ".", ".."
            typed->push_back(comp);
            comp.clear();
        }
        if (*p == 0) return true;
    }
}

}  // namespace dosfs

void drives_reset() {
    dosfs::close_all_streams(false);
    dosfs::close_all_handles();
    dosfs::reset_host_drives();
    drives = {};
    current_drive = 2;
    dosfs::forget_failure();
    dosfs::forget_keep_refusal();
    dosfs::reset_test_hooks();
    dos_unlock_dir();
}

namespace dosfs {

std::string drive_folder_refusal(int error, bool is_file) {
    if (is_file) return "it is a file, not a folder; name the folder that holds it";
    if (error == ENOENT || error == ENOTDIR) return "there is no such folder";
    return strerror(error);
}

}  // namespace dosfs

bool drives_map(char letter, const std::string& dir, std::string* error) {
    const int d = dosfs::drive_index(letter);
    if (d < 0) {
        if (error) *error = std::string("'") + letter + "' is not a drive letter: use A to Z.";
        return false;
    }
    std::string root, why;
    if (!dosfs::open_drive_folder(d, dir, &root, &why)) {
        if (error)
            *error = "Cannot map drive " + letter_name(d) + " onto " + dir + ": " + why + ".";
        return false;
    }
    drives[size_t(d)] = {true, root, {}};
    return true;
}

bool drives_set_current(char letter, const std::string& dos_dir, std::string* error) {
    const int d = dosfs::drive_index(letter);
    const std::string name = d < 0 ? std::string() : letter_name(d);
    if (!dosfs::drive_mapped(d)) {
        if (error) *error = "Drive " + name + " is not mapped onto a folder: map it first.";
        return false;
    }
    std::vector<std::string> path;
    if (!dosfs::resolve_directory((name + dos_dir).c_str(), &path)) {
        if (error) *error = "The directory " + dos_dir + " does not exist on drive " + name + ".";
        return false;
    }
    drives[size_t(d)].cwd = path;
    current_drive = d;
    return true;
}

void files_abort_cleanup() {
    dosfs::close_all_streams(true);
    dosfs::close_all_handles();
}

}  // namespace host
