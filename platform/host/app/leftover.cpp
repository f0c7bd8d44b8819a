#include "leftover.h"

#include <dirent.h>
#include <string.h>
#include <strings.h>

#include <set>

#include "dos_fs.h"
#include "install.h"
#include "stop_settle.h"

namespace host {

char journal_in(const std::string& dir, uint16_t* asides) {
    uint16_t n = 0;
    char phase = dir.size() >= 3 && dir[1] == ':' && dir[2] == '\\'
                     ? install_leftover(dir[0], dir.c_str() + 3, &n)
                     : 0;
    if (asides) *asides = n;
    return phase;
}

std::string blocking_file() { return install_why.file; }

std::string leftover_sentence(const std::string& dir, char phase, uint16_t asides) {
    if (phase == '?') return "The next run gives 3: " + unsettled_words(dir, '?', "");
    const char* doing = phase == 'W'   ? "wrote its new files"
                        : phase == 'U' ? "undid a copy that had failed"
                        : phase == 'P' ? "placed its new files"
                                       : "removed the old files that the new ones replaced";
    std::string aside = asides ? " (" + std::to_string(asides) + " old file" +
                                     (asides == 1 ? "" : "s") + " of it still aside)"
                               : "";
    return "The journal " + journal_dos_name(dir, phase) +
           " is left by a run that stopped while it " + doing + aside + "; the next run " +
           (INSTALL_COMPLETES(phase) ? "completes that installation" : "undoes it") +
           " before its own copy.";
}

namespace {

// WRNEWnnn.$$$ or WROLDnnn.$$$, any case.
bool own_name(const char* n) {
    if (strlen(n) != 12 ||
        (strncasecmp(n, INSTALL_NEW_PREFIX, 5) != 0 && strncasecmp(n, INSTALL_OLD_PREFIX, 5) != 0))
        return false;
    for (int i = 5; i < 8; ++i)
        if (n[i] < '0' || n[i] > '9') return false;
    return strcmp(n + 8, ".$$$") == 0;
}

}  // namespace

std::vector<std::string> own_names_left(const std::string& dir) {
    std::set<std::string> dirs;
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        std::string rel = files[i].name;
        size_t slash = rel.rfind('\\');
        dirs.insert(slash == std::string::npos ? dir : dir + "\\" + rel.substr(0, slash));
    }
    std::vector<std::string> out;
    for (const std::string& d : dirs) {
        std::string host = drives_host_path(d.c_str());
        DIR* listing = host.empty() ? nullptr : opendir(host.c_str());
        if (!listing) continue;
        std::set<std::string> names;
        while (dirent* e = readdir(listing))
            if (own_name(e->d_name)) names.insert(e->d_name);
        closedir(listing);
        for (const std::string& n : names) out.push_back(d + "\\" + n);
    }
    return out;
}

std::string own_name_sentence(const std::string& dos_name) {
    const std::string name = dos_name.substr(dos_name.rfind('\\') + 1);
    return strncasecmp(name.c_str(), INSTALL_OLD_PREFIX, 5) == 0
               ? "Left over: " + dos_name +
                     ", an older file that a run could not put back; no run removes it: rename "
                     "it back if you need it."
               : "Left over: " + dos_name +
                     ", an incomplete new file that a run left; no run removes it: delete it.";
}

}  // namespace host
