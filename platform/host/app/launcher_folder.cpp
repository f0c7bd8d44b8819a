#include "launcher_folder.h"

#include <limits.h>
#include <unistd.h>

namespace host {

std::string launcher_file() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string launcher_folder() {
    std::string path = launcher_file();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace host
