#include "game_files.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "crc32.h"
#include "dos_fs.h"
#include "files.h"
#include "failure_words.h"
#include "install.h"
#include "leftover.h"
#include "read_only_drives.h"
#include "stop_settle.h"
#include "text.h"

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
    // fread returns 0 both at the end and on an error; ferror tells them apart.
    bool ok = !ferror(f);
    fclose(f);
    *crc = c;
    return ok;
}

// Why the check stopped at `dos_name`, a target, as a sentence's end.
std::string why_blocked(const std::string& dos_name, uint16_t attrib) {
    if (attrib & DOS_ATTR_DIRECTORY) return DIRECTORY_IN_THE_WAY;
    if (attrib & DOS_ATTR_DEVICE) return OTHER_ENTRY_IN_THE_WAY;
    if (attrib & DOS_ATTR_READONLY) return read_only_file_words(drives_host_path(dos_name.c_str()));
    // The check's last question: whether a new copy could take over the
    // file's owner, group and permissions.
    return "its owner or permissions cannot be given to a new copy by this user; run as the "
           "file's owner (or as root), then run again";
}

// n with commas between its thousands: 1,675,618.
std::string with_commas(uint64_t n) {
    std::string s = std::to_string(n);
    for (int i = int(s.size()) - 3; i > 0; i -= 3) s.insert(size_t(i), ",");
    return s;
}

// "a, b and c" of the n strings of a table, each after `before`.
template <size_t W>
std::string listed(const char (*table)[W], size_t n, const std::string& before) {
    std::vector<std::string> items;
    for (size_t i = 0; i < n; ++i) items.push_back(before + table[i]);
    return join_with_and(items);
}

const size_t FOLDERS = sizeof directories / sizeof directories[0];

std::string game_folders() { return listed(directories, FOLDERS, ""); }

}  // namespace

std::vector<GameFile> check_game_files(const std::string& dir, const InstallerFile& installer) {
    std::vector<GameFile> out;
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        GameFile g;
        g.dos_name = dir + "\\" + files[i].name;
        g.host_path = drives_host_path(g.dos_name.c_str());
        struct stat st;
        uint32_t crc;
        // The cheap tests come first, so a file is read whole only when its size already matches.
        // Without a CRC table, a file that exists is reported as other.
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

std::string blocked_sentence(const std::string& dos_name) {
    // The check stops at a target, or at a folder of one that is missing.
    bool target = false;
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        const size_t n = strlen(files[i].name);
        target |= dos_name.size() > n &&
                  strcasecmp(dos_name.c_str() + dos_name.size() - n, files[i].name) == 0;
    }
    uint16_t attrib;
    const bool there = dos_getattr(dos_name.c_str(), &attrib) == 0;
    if (!target)
        return " It could not create its files in " + dos_name + ": " +
               (there ? "that is a file, not a folder" : "that folder is missing") +
               ", and the installer makes no folders; check that this is the game's directory.";
    if (!there) return " It could not create " + dos_name + ": its folder is missing.";
    return " It could not create " + dos_name + ": " + why_blocked(dos_name, attrib) + ".";
}

std::string install_would_stop(const std::string& dir) {
    if (dir.size() < 3 || dir[1] != ':' || dir[2] != '\\') return "";
    if (install_blocker(dir[0], dir.c_str() + 3) != 0) {
        const std::string name = blocking_file();
        return !name.empty()        ? blocked_sentence(name)
               : install_why.lacked ? room_sentence(dir.substr(0, 2), install_why.lacked)
                                    : "";
    }
    if (drive_is_read_only(dir[0]))
        return failure_sentence({FileOp::create, journal_dos_name(dir, 'W'), "", EROFS});
    return "";
}

std::string room_sentence(const std::string& drive, uint32_t lacked) {
    return " The disk is too full: drive " + drive + " lacks " + with_commas(lacked) +
           " bytes of the room that the ten new files need beside the old ones; free that much "
           "there, then run again.";
}

std::string search_game_directory() {
    char drive = 0;
    char path[64] = {0};
    if (!search_for_program(&drive, path)) return "";
    // Drive C and path GAMES give C:\GAMES.
    return std::string(1, drive) + ":\\" + path;
}

std::string search_sentence() {
    return "It looks on each of them in " +
           listed(default_paths, sizeof default_paths / sizeof default_paths[0], "\\") +
           " for a folder that holds the folders " + game_folders() + ".";
}

std::string not_the_game_sentence(const std::string& dir) {
    const std::string what = " A game's directory holds the folders " + game_folders() +
                             "; name the game's own with --target X:\\DIR.";
    uint16_t attrib;
    if (dir.size() >= 3 && drives_host_path(dir.substr(0, 3).c_str()).empty())
        return "Drive " + dir.substr(0, 2) + " is not mapped; map it with --drive " +
               dir.substr(0, 1) + "=FOLDER, or name another directory with --target X:\\DIR.";
    if (dos_getattr(dir.c_str(), &attrib) != 0) return dir + " does not exist." + what;
    if (!(attrib & DOS_ATTR_DIRECTORY)) return dir + " is a file, not a folder." + what;
    for (size_t i = 0; i < FOLDERS; ++i) {
        const std::string sub = dir + "\\" + directories[i];
        if (dos_getattr(sub.c_str(), &attrib) != 0)
            return dir + " has no folder " + directories[i] + "." + what;
        if (!(attrib & DOS_ATTR_DIRECTORY))
            return dir + "\\" + directories[i] + " is a file, not a folder." + what;
    }
    return "";
}

}  // namespace host
