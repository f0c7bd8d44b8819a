#include "file_identity.h"

#include <sys/stat.h>

namespace host {

bool file_identity(const std::string& path, FileIdentity* out) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    out->volume = uint64_t(st.st_dev);
    out->index = uint64_t(st.st_ino);
    return true;
}

}  // namespace host
