#include "leftover.h"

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

}  // namespace host
