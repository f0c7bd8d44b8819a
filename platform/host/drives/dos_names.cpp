#include "dos_names.h"

#include <algorithm>
#include <map>
#include <string.h>

namespace host::dosname {

static unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

std::string upper(const std::string& s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(upper(static_cast<unsigned char>(c)));
    return u;
}

bool valid_char(unsigned char c) {
    c = upper(c);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128) return true;
    // strchr also finds the terminating NUL, so a zero byte is ruled out first.
    return c != 0 && strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

static bool all_valid(const std::string& s) {
    for (unsigned char c : s)
        if (!valid_char(c)) return false;
    return true;
}

bool is_valid_83(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    if (base.empty() || base.size() > 8 || !all_valid(base)) return false;
    if (dot == std::string::npos) return true;
    std::string ext = name.substr(dot + 1);
    // A second dot falls into ext and fails all_valid, so "A.B.C" is refused.
    return !ext.empty() && ext.size() <= 3 && all_valid(ext);
}

// Up to `n` valid characters of `s`, upper-cased, the others dropped.
static std::string first_valid(const std::string& s, size_t n) {
    std::string out;
    for (unsigned char c : s) {
        if (out.size() == n) break;
        if (valid_char(c)) out += static_cast<char>(upper(c));
    }
    return out;
}

bool alias_basis(const std::string& long_name, std::string* base6, std::string* ext) {
    // A leading dot starts no extension: ".profile" is all base.
    size_t dot = long_name.rfind('.');
    if (dot == 0) dot = std::string::npos;
    *base6 = first_valid(long_name.substr(0, dot), 6);
    *ext = dot == std::string::npos ? std::string() : first_valid(long_name.substr(dot + 1), 3);
    return !base6->empty();
}

bool match_entry(const std::vector<std::string>& entries, const std::string& comp,
                 std::string* found) {
    if (std::find(entries.begin(), entries.end(), comp) != entries.end()) {
        *found = comp;
        return true;
    }
    std::vector<std::string> sorted(entries);
    // Sorting makes the result independent of the order in which the entries were listed.
    std::sort(sorted.begin(), sorted.end());
    const std::string wanted = upper(comp);
    for (const std::string& e : sorted) {
        if (upper(e) == wanted) {
            *found = e;
            return true;
        }
    }
    if (wanted.find('~') == std::string::npos) return false;  // no alias without a tilde

    std::map<std::string, int> taken;  // aliases handed out per basis
    for (const std::string& e : sorted) {
        std::string base6, ext;
        if (is_valid_83(e) || !alias_basis(e, &base6, &ext)) continue;
        // The count ignores the extension: "Long Name.doc" gives LONGNA~1.DOC, then "Long
        // Name.txt" gives LONGNA~2.TXT. A long name left out of entries would shift the later
        // numbers.
        std::string tail = "~" + std::to_string(++taken[base6]);
        // The base gives way to a longer tail: the tenth name becomes LONGN~10, still eight
        // characters.
        std::string alias = base6.substr(0, 8 - tail.size()) + tail;
        if (!ext.empty()) alias += "." + ext;
        if (alias == wanted) {
            *found = e;
            return true;
        }
    }
    return false;
}

}  // namespace host::dosname
