#include "game_files.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crc32.h"
#include "dos_fs.h"
#include "failure_words.h"
#include "install.h"

namespace host {

namespace {

// The CRC-32 of a whole host file; false when it cannot be read.
bool file_crc(const std::string& path, uint32_t* crc) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint32_t c = 0;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) c = crc32_update(c, buf, (uint32_t)n);
    bool ok = !ferror(f);
    fclose(f);
    *crc = c;
    return ok;
}

}  // namespace

std::vector<GameFile> check_game_files(const std::string& dir, const InstallerFile& installer) {
    std::vector<GameFile> out;
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        GameFile g;
        g.dos_name = dir + "\\" + files[i].name;
        g.host_path = drives_host_path(g.dos_name.c_str());
        struct stat st;
        uint32_t crc;
        if (g.host_path.empty() || stat(g.host_path.c_str(), &st) != 0)
            g.state = FileState::missing;
        else if (installer.has_table && S_ISREG(st.st_mode) && st.st_size == files[i].size &&
                 file_crc(g.host_path, &crc) && crc == installer.crc[i])
            g.state = FileState::patched;
        else
            g.state = FileState::other;
        out.push_back(g);
    }
    return out;
}

std::string what_blocks(const GameFile& f) {
    if (f.host_path.empty()) return "its folder is missing";
    struct stat st;
    if (lstat(f.host_path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "a directory of that name is in the way";
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) ||
            S_ISSOCK(st.st_mode))
            return "a device of that name is in the way";
        if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
            return "it is a read-only file; " + make_writable(f.host_path);
    }
    const std::string folder = host_folder(f.host_path);
    if (access(folder.c_str(), W_OK) != 0)
        return "its folder is not writable; " + make_writable(folder);
    return "";
}

std::string search_game_directory() {
    char drive = 0;
    char path[64] = {0};
    if (!search_for_program(&drive, path)) return "";
    return std::string(1, drive) + ":\\" + path;
}

}  // namespace host
