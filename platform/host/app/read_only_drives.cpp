#include "read_only_drives.h"

#include <ctype.h>

#include "dos_fs.h"

namespace host {

void set_read_only_drives(const std::string& letters) {
    if (letters.empty()) return;
    // The program names every file with its drive; a name without one is on
    // the current drive, which is never a read-only one (it holds the installer).
    files_set_fault_hook([letters](uint32_t, FileOp, const std::string& name) {
        bool qualified = name.size() >= 2 && name[1] == ':';
        return !qualified ||
               letters.find((char)toupper((unsigned char)name[0])) == std::string::npos;
    });
}

}  // namespace host
