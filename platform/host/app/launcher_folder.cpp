#include "launcher_folder.h"
#include "text.h"

#include <limits.h>
#include <unistd.h>

namespace host {

std::string launcher_file() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string launcher_folder() { return folder_of(launcher_file(), ""); }

}  // namespace host
