#include "config_file.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>

namespace host {

namespace {

// A configuration file is small; this keeps a wrong path from being read whole.
constexpr long MAX_TEXT_FILE = 1 << 20;

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

bool parse_yes_no(const std::string& v, bool* out) {
    std::string l = lower(v);
    if (l == "yes" || l == "true" || l == "on" || l == "1")
        *out = true;
    else if (l == "no" || l == "false" || l == "off" || l == "0")
        *out = false;
    else
        return false;
    return true;
}

// Splits a command line as DOSBox does: words apart by blanks, double quotes
// keep blanks inside a word. False when a quote is not closed.
bool split_words(const std::string& line, std::vector<std::string>* words) {
    std::string w;
    bool in_word = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (in_word) words->push_back(w);
            w.clear();
            in_word = false;
        } else {
            w += c;
            in_word = true;
        }
    }
    if (quoted) return false;
    if (in_word) words->push_back(w);
    return true;
}

// The lines of `text`, trimmed, in order.
std::vector<std::string> trimmed_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(trim(text.substr(at, end - at)));
        at = end + 1;
    }
    return lines;
}

}  // namespace

std::string expand_home(const std::string& path) {
    if (path == "~" || path.compare(0, 2, "~/") == 0) {
        const char* home = getenv("HOME");
        return std::string(home ? home : "") + path.substr(1);
    }
    return path;
}

bool parse_config(const std::string& text, const std::string& name, const std::string& base,
                  Settings* out, std::string* error) {
    Settings s;
    int line = 0;
    auto fail = [&](const std::string& what) {
        *error = name + ":" + std::to_string(line) + ": " + what;
        return false;
    };
    auto folder = [&](const std::string& v) {
        std::string p = expand_home(v);
        // A folder from the top (on Windows also C:\... and \\server\...) stays.
        return p.empty() || p[0] == '/' || std::filesystem::path(p).is_absolute() ? p
                                                                                  : base + "/" + p;
    };
    for (const std::string& l : trimmed_lines(text)) {
        ++line;
        if (l.empty() || l[0] == '#') continue;
        size_t eq = l.find('=');
        if (eq == std::string::npos)
            return fail("write a setting as key = value, as in scale = 2.");
        std::string key = lower(trim(l.substr(0, eq)));
        std::string value = l.substr(eq + 1);
        // A comment may end the line: a # after a blank.
        for (size_t h = value.find('#'); h != std::string::npos; h = value.find('#', h + 1))
            if (h > 0 && (value[h - 1] == ' ' || value[h - 1] == '\t')) {
                value.resize(h);
                break;
            }
        value = trim(value);
        if (value.empty()) return fail("\"" + key + "\" has no value.");
        bool yes;
        if (key.compare(0, 6, "drive ") == 0) {
            std::string letter = trim(key.substr(6));
            if (letter.size() != 1 || !isalpha((unsigned char)letter[0]))
                return fail("write a drive as drive C = folder.");
            char d = (char)toupper((unsigned char)letter[0]);
            for (const MappedDrive& m : s.drives)
                if (m.letter == d) return fail(std::string("drive ") + d + " is mapped twice.");
            s.drives.push_back({d, folder(value)});
        } else if (key == "scale") {
            if (value.size() != 1 || value[0] < '0' || value[0] > '8')
                return fail("scale takes a whole number from 1 to 8, or 0 for the 4:3 window.");
            s.scale = value[0] - '0';
        } else if (key == "fullscreen") {
            if (!parse_yes_no(value, &yes)) return fail("fullscreen takes yes or no.");
            s.fullscreen = yes;
        } else if (key == "mute") {
            if (!parse_yes_no(value, &yes)) return fail("mute takes yes or no.");
            s.mute = yes;
        } else if (key == "shots") {
            s.shots_dir = folder(value);
        } else {
            return fail("unknown setting \"" + key +
                        "\"; the settings are drive X, scale, fullscreen, mute and shots.");
        }
    }
    *out = s;
    return true;
}

MountLine parse_mount_line(const std::string& raw) {
    MountLine m;
    std::vector<std::string> w;
    std::string line = trim(raw);
    if (!line.empty() && line[0] == '@') line = line.substr(1);
    if (!split_words(line, &w)) {
        m.kind = lower(line).compare(0, 6, "mount ") == 0 ? MountLine::refused : MountLine::none;
        m.why = "a quote is not closed";
        return m;
    }
    if (w.empty() || lower(w[0]) != "mount") return m;
    m.kind = MountLine::refused;
    std::vector<std::string> plain;
    for (size_t i = 1; i < w.size(); ++i) {
        std::string o = lower(w[i]);
        if (o == "-t" && i + 1 < w.size()) {
            std::string t = lower(w[++i]);
            if (t == "cdrom")
                m.cdrom = true;
            else if (t != "dir" && t != "floppy") {
                m.why = "a mount of type " + t + " is not followed";
                return m;
            }
        } else if ((o == "-label" || o == "-freesize" || o == "-size") && i + 1 < w.size()) {
            ++i;  // says nothing about where the folder is
        } else if (o == "-u") {
            m.why = "unmounting is not followed";
            return m;
        } else if (o == "-ioctl" || o == "-noioctl" || o == "-aspi" || o == "-usecd" ||
                   o == "-nocachedir") {
            if (o == "-usecd" && i + 1 < w.size()) ++i;
        } else if (!o.empty() && o[0] == '-') {
            m.why = "the option " + w[i] + " is not followed";
            return m;
        } else {
            plain.push_back(w[i]);
        }
    }
    if (plain.size() != 2 || plain[0].size() != 1 || !isalpha((unsigned char)plain[0][0])) {
        m.why = "it does not name one drive letter and one folder";
        return m;
    }
    m.kind = MountLine::mount;
    m.letter = (char)toupper((unsigned char)plain[0][0]);
    m.dir = expand_home(plain[1]);
    return m;
}

std::vector<MappedDrive> dosbox_mounts(const std::string& text, const std::string& name,
                                       std::vector<std::string>* notes) {
    std::vector<MappedDrive> drives;
    bool autoexec = false;
    int line = 0;
    for (const std::string& l : trimmed_lines(text)) {
        ++line;
        if (!l.empty() && l[0] == '[') {
            autoexec = lower(l) == "[autoexec]";
            continue;
        }
        if (!autoexec || l.empty() || l[0] == '#') continue;
        std::string where = name + ":" + std::to_string(line) + ": ";
        std::string low = lower(l);
        if (low == "@echo off" || low == "echo off" || low.compare(0, 4, "rem ") == 0 ||
            low == "rem")
            continue;
        MountLine m = parse_mount_line(l);
        if (m.kind == MountLine::none) {
            notes->push_back(where + "\"" + l + "\" is not followed: only mount lines map drives.");
            continue;
        }
        if (m.kind == MountLine::refused) {
            notes->push_back(where + "\"" + l + "\" is not followed: " + m.why + ".");
            continue;
        }
        bool twice = false;
        for (const MappedDrive& d : drives) twice = twice || d.letter == m.letter;
        if (twice) {
            notes->push_back(where + "drive " + std::string(1, m.letter) +
                             ": is mounted already; as in DOSBox, the first mount stays.");
            continue;
        }
        drives.push_back({m.letter, m.dir, m.cdrom});
    }
    return drives;
}

bool read_text_file(const std::string& path, std::string* out, std::string* error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = "cannot read " + path + ": " + strerror(errno) + ".";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = "cannot read " + path + ": it is not a regular file.";
        return false;
    }
    if (st.st_size > MAX_TEXT_FILE) {
        *error = "cannot read " + path + ": it is larger than a configuration file can be.";
        return false;
    }
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot read " + path + ": " + strerror(errno) + ".";
        return false;
    }
    std::string s(st.st_size, '\0');
    size_t n = fread(s.data(), 1, s.size(), f);
    fclose(f);
    s.resize(n);
    *out = s;
    return true;
}

}  // namespace host
