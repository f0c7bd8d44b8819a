#include "text.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

namespace host {

std::string trim(const std::string& s) {
    const char* blanks = " \t\r";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

bool read_small_text(const std::string& path, const std::string& kind, size_t line_limit,
                     size_t size_limit, std::string* out, std::string* error) {
    const std::string what = "the " + kind + " " + path;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        *error = what + " is not a regular file or a pipe; name a text file.";
        return false;
    }
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot read " + what + ": " + strerror(errno) + ".";
        return false;
    }
    std::string text, line;
    int n = 0;
    bool ok = true;
    for (int c; ok && (c = getc(f)) != EOF;) {
        line += (char)c;
        if (c == '\n') {
            ++n;
            text += line;
            line.clear();
        } else if (line.size() > line_limit) {
            *error = path + ":" + std::to_string(n + 1) + ": the line is longer than " +
                     std::to_string(line_limit) + " bytes; is this a " + kind + "?";
            ok = false;
        }
        if (ok && text.size() + line.size() > size_limit) {
            *error = what + " is larger than " + std::to_string(size_limit >> 20) +
                     " MiB; is this a " + kind + "?";
            ok = false;
        }
    }
    if (ok && ferror(f)) {
        *error = "cannot read " + what + ": " + strerror(errno) + ".";
        ok = false;
    }
    fclose(f);
    if (ok) *out = text + line;
    return ok;
}

std::string join_with_and(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return out;
}

// Between the folders of a host path: Windows takes \ as well as /.
#ifdef _WIN32
constexpr const char* FOLDER_SEPARATORS = "/\\";
#else
constexpr const char* FOLDER_SEPARATORS = "/";
#endif

std::string folder_of(const std::string& path, const std::string& fallback) {
    const size_t slash = path.find_last_of(FOLDER_SEPARATORS);
    return slash == std::string::npos ? fallback : path.substr(0, slash);
}

}  // namespace host
