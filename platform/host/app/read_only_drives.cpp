#include "read_only_drives.h"

#include <ctype.h>

#include "dos_fs.h"

namespace host {

namespace {

std::string read_only_letters;

}  // namespace

bool drive_is_read_only(char letter) {
    return read_only_letters.find((char)toupper((unsigned char)letter)) != std::string::npos;
}

void set_read_only_drives(const std::string& letters) {
    read_only_letters = letters;
    if (letters.empty()) return;
    // The program names every file with its drive; a name without one is on
    // the current drive, which is never a read-only one (it holds the installer).
    files_set_fault_hook([](uint32_t, FileOp, const std::string& name) {
        bool qualified = name.size() >= 2 && name[1] == ':';
        return !qualified || !drive_is_read_only(name[0]);
    });
}

}  // namespace host
