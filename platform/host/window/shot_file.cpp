// A screenshot's file on a POSIX host: created with O_EXCL and O_NOFOLLOW, so
// that a planted link is a taken name.
#include "shot_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

bool write_all(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        ssize_t done = write(fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        n -= size_t(done);
    }
    return true;
}

}  // namespace

bool make_folders(const std::string& folder, std::string* why) {
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *why = part + ": " + strerror(errno);
            return false;
        }
        if (at == std::string::npos) break;
    }
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        *why = folder + ": " + strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) *why = folder + " is not a folder";
    return S_ISDIR(st.st_mode);
}

bool write_new_file(const std::string& path, const uint8_t* data, size_t bytes, bool* taken,
                    std::string* why) {
    *taken = false;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        *taken = errno == EEXIST;
        *why = path + ": " + strerror(errno);
        return false;
    }
    bool written = write_all(fd, data, bytes);
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(path.c_str());
        *why = path + ": " + strerror(error);
    }
    return written;
}

std::string working_directory() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

}  // namespace host
