// The pictures folder from the desktop's own tool, else the usual place.
#include "shots_folder.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

namespace host {

namespace {

// The output of `xdg-user-dir PICTURES` without its newline; "" when the
// command is missing or fails.
std::string xdg_pictures_folder() {
    FILE* p = popen("xdg-user-dir PICTURES 2>/dev/null", "r");
    if (!p) return "";
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '/')) out.pop_back();
    return out;
}

}  // namespace

std::string default_shots_folder() {
    std::string pictures = xdg_pictures_folder();
    const char* env = getenv("HOME");
    std::string home = env ? env : "";
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // Without user-dirs.dirs set up, xdg-user-dir answers the home folder itself.
    if (pictures.empty() || pictures == home) {
        if (home.empty()) return "";
        pictures = home + "/Pictures";
    }
    return pictures + "/3dfxwrec";
}

}  // namespace host
