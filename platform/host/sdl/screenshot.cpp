// Screenshots into a folder, each under a name of its own, created exclusively.
#include "screenshot.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "png_io.h"

namespace host {

namespace {

constexpr int LAST_NUMBER = 999;

// Makes `folder` and the missing folders above it, as mkdir -p does.
bool make_folders(const std::string& folder, std::string* why) {
    // The search starts at 1 so that a leading slash yields no empty part: "/a/b" gives "/a", then
    // the whole "/a/b" once find returns npos.
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *why = part + ": " + strerror(errno);
            return false;
        }
        if (at == std::string::npos) break;
    }
    // mkdir reports EEXIST for a plain file too, so the full path is checked here; stat follows
    // links, so a link to a folder passes.
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        *why = folder + ": " + strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) *why = folder + " is not a folder";
    return S_ISDIR(st.st_mode);
}

// write may take fewer bytes than asked, so the loop advances by what was taken; a call that a
// signal interrupted is repeated.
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

// The picture in the first free name of `folder`; *path is where it went.
bool save_in(const std::string& folder, std::string* path, std::string* why) {
    if (!make_folders(folder, why)) return false;
    int fd = -1;
    for (int n = 1; n <= LAST_NUMBER && fd < 0; ++n) {
        char name[32];
        snprintf(name, sizeof name, "3dfxwrec-%03d.png", n);
        *path = folder + "/" + name;
        // O_EXCL makes the test for a free name and the creation one step, with EEXIST for a link
        // as well. With 001 and 002 taken, the third round creates 003; an error other than EEXIST
        // ends the search.
        fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            *why = *path + ": " + strerror(errno);
            return false;
        }
    }
    if (fd < 0) {
        *why = "3dfxwrec-001.png to 3dfxwrec-999.png all exist there; move some away";
        return false;
    }
    const uint8_t* png;
    size_t bytes = encode_snapshot_png(&png);
    bool written = write_all(fd, png, bytes);
    // Kept now, because close and unlink may overwrite errno before the message is built. A
    // failing close counts as a failed save, but does not replace an earlier write error.
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        // The file was created by this call, so removing the partial picture touches nobody else's
        // and frees its number.
        unlink(path->c_str());
        *why = *path + ": " + strerror(error);
    }
    return written;
}

std::string working_directory() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

}  // namespace

void save_screenshot(const std::string& folder) {
    std::string path, why, note;
    if (!folder.empty()) {
        if (save_in(folder, &path, &why)) {
            fprintf(stderr, "3dfxwrec: saved the picture as %s\n", path.c_str());
            return;
        }
        // The second attempt reuses path and why, so the first reason is kept here for whichever
        // message follows.
        note = "cannot save the picture in " + folder + " (" + why + "); ";
    }
    if (save_in(working_directory(), &path, &why))
        fprintf(stderr, "3dfxwrec: %ssaved the picture as %s\n", note.c_str(), path.c_str());
    else
        fprintf(stderr,
                "3dfxwrec: %scannot save the picture in the working directory either (%s). "
                "Make room there, or name a folder with --shots, and press Ctrl+F5 again.\n",
                note.c_str(), why.c_str());
}

}  // namespace host
