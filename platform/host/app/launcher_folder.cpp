/*
 * Cuts the file name off the link's target; readlink adds no terminating zero, so its returned
 * length bounds the string.
 */
#include "launcher_folder.h"

#include <limits.h>
#include <unistd.h>

namespace host {

std::string launcher_folder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string path(buf, size_t(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace host
