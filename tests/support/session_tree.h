// What a run did to the files: a snapshot of every entry below a folder, and
// the check that the only changes are complete payload files in one
// directory, written in table order.
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace support {

struct TreeEntry {
    char type = '?';  // 'f' file, 'd' directory, 'l' symbolic link, 'o' other
    uint64_t size = 0;
    int64_t mtime_ns = 0;
    ino_t ino = 0;
    mode_t mode = 0;
    std::string link;  // a link's target
};
// Paths relative to the snapshot's root, '/' between components.
using Tree = std::map<std::string, TreeEntry>;

// Every entry below `root` (links are recorded, not followed).
Tree snapshot(const std::string& root);

// The bytes of payload file i (0..9) as the built installer holds them.
const std::string& payload(int i);

struct WriteCheck {
    std::vector<std::string> problems;  // empty when the run wrote nothing wrong
    int written = 0;                    // payload files 0..written-1 were written
    std::string dir;                    // where, relative to the root ("" when none)
};

// Compares the snapshots of one root before and after a run. Allowed: files
// that are payload files (by their name below one directory) with exactly
// their payload bytes, forming all ten files of the table or none, in a directory
// below one of `drive_dirs` (relative to the root). Everything else must be
// unchanged, and no temporary file (a new or changed name with "$$$") may be
// left anywhere. `root` is where the
// written files are read from.
WriteCheck check_writes(const Tree& before, const Tree& after, const std::string& root,
                        const std::vector<std::string>& drive_dirs);

// The file names of the payload table below the game directory, '/' between
// components, as the program writes them.
std::string payload_rel_name(int i);

}  // namespace support
