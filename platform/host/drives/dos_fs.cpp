// DOS drives mapped onto host folders: name resolution, attributes, rename,
// remove and read-only handles. The buffered streams are in dos_streams.cpp.
#include "dos_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "dos_names.h"
#include "dos_resolve.h"
#include "files.h"
#include "machine_time.h"

namespace host {
namespace {

struct Drive {
    bool mapped = false;
    std::string root;  // real path of the mapped folder
    std::string cwd;   // real path of the drive's current directory
};

std::array<Drive, 26> drives;
int current_drive = 2;  // C:

constexpr size_t ATTR_LOG_LIMIT = 1024;
std::vector<std::string> attr_log;
std::function<void(uint32_t)> write_hook;
uint32_t writes_since_hook = 0;

// Read-only handles of dos_open. DOS hands out 5 as the first free handle.
constexpr int FIRST_HANDLE = 5;
std::array<int, 8> handle_fds = {-1, -1, -1, -1, -1, -1, -1, -1};

int drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

bool inside(const std::string& real, const std::string& root) {
    if (real == root) return true;
    if (root == "/") return real[0] == '/';
    return real.compare(0, root.size(), root) == 0 && real[root.size()] == '/';
}

std::string real_path(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

bool list_dir(const std::string& dir, std::vector<std::string>* names) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names->push_back(n);
    }
    closedir(d);
    return true;
}

std::string join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

namespace dosfs {

bool resolve(const char* dos_name, bool allow_new, Resolved* out) {
    if (!dos_name) return false;
    const char* p = dos_name;
    int d = current_drive;
    if (p[0] && p[1] == ':') {
        d = drive_index(p[0]);
        if (d < 0) return false;
        p += 2;
    }
    const Drive& drive = drives[d];
    if (!drive.mapped) return false;

    std::string dir = drive.cwd;
    if (*p == '\\' || *p == '/') {
        dir = drive.root;
        ++p;
    } else if (*p == 0) {
        return false;  // no name at all
    }
    // DOS takes either slash as a separator. An empty component (two
    // separators in a row, or one at the end) makes the name invalid, as DOS
    // answers "path not found" for C:\\DATA: the query fails.
    std::vector<std::string> comps;
    if (*p) {
        std::string comp;
        for (;; ++p) {
            if (*p == '\\' || *p == '/' || *p == 0) {
                if (comp.empty()) return false;
                comps.push_back(comp);
                comp.clear();
                if (*p == 0) break;
            } else {
                comp += *p;
            }
        }
    }
    if (comps.empty()) {
        *out = {dir, true, dir};
        return true;
    }
    for (size_t i = 0; i < comps.size(); ++i) {
        const std::string& comp = comps[i];
        const bool last = i + 1 == comps.size();
        if (comp.find_first_not_of('.') == std::string::npos) return false;  // ".", ".."
        std::vector<std::string> names;
        if (!list_dir(dir, &names)) return false;
        std::string found;
        if (!dosname::match_entry(names, comp, &found)) {
            if (!last || !allow_new || !dosname::is_valid_83(comp)) return false;
            *out = {join(dir, comp), false, join(dir, comp)};
            return true;
        }
        std::string path = join(dir, found);
        const std::string entry = path;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return false;
        if (S_ISLNK(st.st_mode)) {
            // A link may point anywhere: only its real target inside the
            // drive's folder counts.
            path = real_path(path);
            if (path.empty() || !inside(path, drive.root)) return false;
        }
        if (last) {
            *out = {path, true, entry};
            return true;
        }
        if (!is_dir(path)) return false;
        dir = path;
    }
    return false;
}

void close_all_handles() {
    for (int& fd : handle_fds) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void note_write() {
    if (write_hook) write_hook(++writes_since_hook);
}

}  // namespace dosfs

void drives_reset() {
    dosfs::close_all_streams(false);
    dosfs::close_all_handles();
    drives = {};
    current_drive = 2;
    attr_log.clear();
    write_hook = nullptr;
    writes_since_hook = 0;
}

bool drives_map(char letter, const std::string& dir, std::string* error) {
    int d = drive_index(letter);
    if (d < 0) {
        if (error) *error = std::string("'") + letter + "' is not a drive letter: use A to Z.";
        return false;
    }
    std::string real = real_path(dir);
    if (real.empty() || !is_dir(real)) {
        if (error)
            *error = "Cannot map drive " + std::string(1, static_cast<char>('A' + d)) +
                     ": onto " + dir + ": there is no such folder.";
        return false;
    }
    drives[d] = {true, real, real};
    return true;
}

bool drives_set_current(char letter, const std::string& dos_dir, std::string* error) {
    int d = drive_index(letter);
    std::string name = d < 0 ? std::string() : std::string(1, static_cast<char>('A' + d)) + ":";
    if (d < 0 || !drives[d].mapped) {
        if (error) *error = "Drive " + name + " is not mapped onto a folder: map it first.";
        return false;
    }
    dosfs::Resolved r;
    if (!dosfs::resolve((name + dos_dir).c_str(), false, &r) || !is_dir(r.host)) {
        if (error) *error = "The directory " + dos_dir + " does not exist on drive " + name + ".";
        return false;
    }
    drives[d].cwd = r.host;
    current_drive = d;
    return true;
}

std::string drives_host_path(const char* dos_name) {
    dosfs::Resolved r;
    return dosfs::resolve(dos_name, true, &r) ? r.host : std::string();
}

void files_abort_cleanup() {
    dosfs::close_all_streams(true);
    dosfs::close_all_handles();
}

const std::vector<std::string>& files_attr_queries() { return attr_log; }

void files_set_write_hook(std::function<void(uint32_t)> hook) {
    write_hook = std::move(hook);
    writes_since_hook = 0;
}

}  // namespace host

using host::dosfs::Resolved;
using host::dosfs::resolve;

int16_t dos_getattr(const char* name, uint16_t* attrib) {
    host::note_call(host::PlatformCall::disk_io);
    if (host::attr_log.size() < host::ATTR_LOG_LIMIT) host::attr_log.push_back(name ? name : "");
    Resolved r;
    struct stat st;
    if (!attrib || !resolve(name, false, &r) || stat(r.host.c_str(), &st) != 0) return 1;
    if (S_ISDIR(st.st_mode)) {
        *attrib = DOS_ATTR_DIRECTORY;
    } else if (S_ISREG(st.st_mode)) {
        // Read-only is the owner's missing write permission, not whether this
        // process could write: tests run as root.
        *attrib = 0x20 | ((st.st_mode & S_IWUSR) ? 0 : DOS_ATTR_READONLY);
    } else {
        return 1;  // devices, pipes and sockets are no DOS files
    }
    return 0;
}

int16_t dos_open(const char* name) {
    host::note_call(host::PlatformCall::disk_io);
    Resolved r;
    struct stat st;
    if (!resolve(name, false, &r) || stat(r.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    for (size_t i = 0; i < host::handle_fds.size(); ++i) {
        if (host::handle_fds[i] >= 0) continue;
        int fd = open(r.host.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        host::handle_fds[i] = fd;
        return static_cast<int16_t>(host::FIRST_HANDLE + i);
    }
    return -1;  // too many open handles
}

static int handle_fd(int16_t handle) {
    int i = handle - host::FIRST_HANDLE;
    return (i >= 0 && i < static_cast<int>(host::handle_fds.size())) ? host::handle_fds[i] : -1;
}

int32_t dos_filelength(int16_t handle) {
    struct stat st;
    int fd = handle_fd(handle);
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size > INT32_MAX) return -1;
    return static_cast<int32_t>(st.st_size);
}

void dos_close(int16_t handle) {
    int fd = handle_fd(handle);
    if (fd < 0) return;
    close(fd);
    host::handle_fds[handle - host::FIRST_HANDLE] = -1;
}

int16_t dos_rename(const char* from, const char* to) {
    Resolved src, dst;
    struct stat st;
    if (!from || !to) return 1;
    if (!resolve(from, false, &src) || stat(src.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 1;
    // Both names on the same drive, as DOS requires.
    auto drive_of = [](const char* n) {
        return (n[0] && n[1] == ':') ? host::drive_index(n[0]) : host::current_drive;
    };
    if (drive_of(from) != drive_of(to)) return 1;
    if (!resolve(to, true, &dst) || dst.exists) return 1;
    // DOS renames the directory entry: a link moves, not the file it points to.
    return rename(src.entry.c_str(), dst.host.c_str()) == 0 ? 0 : 1;
}

int16_t dos_remove(const char* name) {
    Resolved r;
    struct stat st;
    if (!resolve(name, false, &r) || stat(r.host.c_str(), &st) != 0) return 1;
    if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)) return 1;
    // The directory entry goes: a link, not the file it points to.
    return unlink(r.entry.c_str()) == 0 ? 0 : 1;
}
