#include "config_file.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "option_table.h"
#include "text.h"

namespace host {

namespace {

std::string lower(std::string s) {
    // tolower is undefined for a negative char, which a byte above 7Fh can be; hence the cast.
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

// *out is set only when the word is known, so a caller must look at the result before it reads the
// value.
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
        // The quote is dropped but does start a word: "" gives an empty word, and a"b c"d gives
        // the single word ab cd.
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
    // The words found so far stay in *words, so the list means nothing after a false.
    if (quoted) return false;
    if (in_word) words->push_back(w);
    return true;
}

// The lines of `text`, trimmed, in order.
std::vector<std::string> trimmed_lines(const std::string& text) {
    std::vector<std::string> lines;
    // Blank lines are kept as empty strings, because the callers number lines by counting them. A
    // newline at the very end adds no further line: "a\n" leaves at = 2, the size of the text.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(trim(text.substr(at, end - at)));
        at = end + 1;
    }
    return lines;
}

// A setting's value: what follows "=", without a comment (a # after a blank)
// and without the quotes around it, as a shell would take it.
std::string config_value(std::string value) {
    std::string quoted = trim(value);
    if (!quoted.empty() && (quoted[0] == '"' || quoted[0] == '\'')) {
        // Quoted: a # inside belongs to the value; only a comment may follow.
        size_t close = quoted.find(quoted[0], 1);
        std::string after = close == std::string::npos ? "x" : trim(quoted.substr(close + 1));
        if (after.empty() || after[0] == '#') return quoted.substr(1, close - 1);
    }
    for (size_t h = value.find('#'); h != std::string::npos; h = value.find('#', h + 1))
        if (h > 0 && (value[h - 1] == ' ' || value[h - 1] == '\t')) {
            value.resize(h);
            break;
        }
    return trim(value);
}

// The table's row whose configuration key `key` is ("drive X" for drive X,
// with *letter set to X), or nullptr.
const OptionRow* config_row(const std::string& key, std::string* letter) {
    for (const OptionRow& r : option_rows()) {
        std::string k = r.config_key;
        if (k.empty()) continue;
        if (r.value == Value::drive) {
            std::string word = k.substr(0, k.find(' ')) + " ";
            if (key.compare(0, word.size(), word) != 0) continue;
            *letter = trim(key.substr(word.size()));
            return &r;
        }
        if (key == k) return &r;
    }
    return nullptr;
}

// "drive X, scale, ... and installer", from the table.
std::string config_keys() {
    std::vector<std::string> keys;
    for (const OptionRow& r : option_rows())
        if (*r.config_key) keys.push_back(r.config_key);
    return join_with_and(keys);
}

}  // namespace

std::string expand_home(const std::string& path) {
    // Only the user's own home is expanded: "~name/x" comes back as written. With HOME unset,
    // "~/x" becomes "/x" and "~" becomes an empty string.
    if (path == "~" || path.compare(0, 2, "~/") == 0) {
        const char* home = getenv("HOME");
        return std::string(home ? home : "") + path.substr(1);
    }
    return path;
}

bool read_config_text(const std::string& path, const std::string& kind, std::string* out,
                      std::string* error) {
    // A configuration is small; this keeps a wrong path from being read whole.
    return read_small_text(path, kind, 4096, 1 << 20, out, error);
}

bool parse_config(const std::string& text, const std::string& name, const std::string& base,
                  Settings* out, std::string* error) {
    Settings s;
    int line = 0;
    auto fail = [&](const std::string& what) {
        *error = name + ":" + std::to_string(line) + ": " + what;
        return false;
    };
    auto path = [&](const std::string& v) {
        std::string p = expand_home(v);
        // A folder from the top (on Windows also C:\... and \\server\...) stays.
        return p.empty() || p[0] == '/' || std::filesystem::path(p).is_absolute() ? p
                                                                                  : base + "/" + p;
    };
    for (const std::string& l : trimmed_lines(text)) {
        ++line;
        if (l.find('\0') != std::string::npos)
            return fail("the line holds a NUL byte, which no file name can; remove it.");
        if (l.empty() || l[0] == '#') continue;
        size_t eq = l.find('=');
        if (eq == std::string::npos)
            return fail("write a setting as key = value, as in scale = 2.");
        std::string key = lower(trim(l.substr(0, eq)));
        std::string value = config_value(l.substr(eq + 1));
        if (value.empty()) return fail("\"" + key + "\" has no value.");
        std::string letter, why;
        const OptionRow* row = config_row(key, &letter);
        if (!row)
            return fail("unknown setting \"" + key + "\"; the settings are " + config_keys() + ".");
        std::string where = name + ":" + std::to_string(line) + ": ";
        bool yes = false;
        int n = 0;
        switch (row->value) {
            case Value::drive: {
                if (letter.size() != 1 || !isalpha((unsigned char)letter[0]))
                    return fail("write a drive as drive C = folder.");
                char d = (char)toupper((unsigned char)letter[0]);
                for (const MappedDrive& m : s.drives)
                    if (m.letter == d) return fail(std::string("drive ") + d + " is mapped twice.");
                s.drives.push_back({d, path(value), false, where});
                break;
            }
            case Value::scale:
                if (!parse_scale(value, &n, &why)) return fail("scale = " + value + ": " + why);
                s.scale = n;
                break;
            case Value::none:
                if (!parse_yes_no(value, &yes)) return fail(key + " takes yes or no.");
                if (row->id == OPT_MUTE) s.mute = yes;
                if (row->id == OPT_FULLSCREEN) s.fullscreen = yes;
                break;
            case Value::folder: s.shots_dir = path(value); break;
            case Value::file:
                s.installer = path(value);
                s.installer_where = where;
                break;
            case Value::target: break;  // no key sets one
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
    std::string command = lower(line.substr(0, line.find_first_of(" \t")));
    if (command == "imgmount") {
        m.kind = MountLine::refused;
        m.why = "a disk image cannot be mounted here; mount the folder that holds its files";
        return m;
    }
    if (command == "mount" && line.find('\0') != std::string::npos) {
        m.kind = MountLine::refused;
        m.why = "the line holds a NUL byte, which no folder name can";
        return m;
    }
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
    // The letter may carry its colon, as in mount c: /x.
    if (plain.size() == 2 && plain[0].size() == 2 && plain[0][1] == ':') plain[0].resize(1);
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
        MountLine m = parse_mount_line(l);
        if (m.kind == MountLine::none) continue;  // maps no drive: nothing to follow
        if (m.kind == MountLine::refused) {
            std::string shown = l;
            for (char& c : shown)
                if (c == '\0') c = '?';
            notes->push_back(where + "\"" + shown + "\" is not followed: " + m.why + ".");
            continue;
        }
        bool twice = false;
        for (const MappedDrive& d : drives) twice = twice || d.letter == m.letter;
        if (twice) {
            notes->push_back(where + "drive " + std::string(1, m.letter) +
                             ": is mounted already; as in DOSBox, the first mount stays.");
            continue;
        }
        // DOSBox mounts no missing folder either, and goes on.
        struct stat st;
        bool found = stat(m.dir.c_str(), &st) == 0;
        if (!found || !S_ISDIR(st.st_mode)) {
            notes->push_back(
                where + "drive " + std::string(1, m.letter) +
                ": is left out, as DOSBox leaves it: " +
                (found ? m.dir + " is a file, not a folder" : "there is no folder " + m.dir) + ".");
            continue;
        }
        drives.push_back({m.letter, m.dir, m.cdrom, where});
    }
    if (drives.empty())
        notes->push_back(name + " maps no drive: its [autoexec] section has no mount line that " +
                         "could be followed. Map the drives with --drive X=DIR.");
    return drives;
}

bool find_dosbox_conf(std::string* path, std::string* error) {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    std::string config = xdg && *xdg == '/' ? std::string(xdg) : expand_home("~/.config");
    // The folders DOSBox writes its configuration in, each shown with the pattern looked for.
    const std::string folders[] = {expand_home("~/.dosbox"), config + "/dosbox"};
    const std::string patterns[] = {folders[0] + "/dosbox*.conf", folders[1] + "/dosbox*.conf"};
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        std::error_code ec;
        std::vector<std::string> here;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            const std::string n = e.path().filename().string();
            if (n.size() >= 11 && n.compare(0, 6, "dosbox") == 0 &&
                n.compare(n.size() - 5, 5, ".conf") == 0 && !e.is_directory(ec))
                here.push_back(folder + "/" + n);
        }
        std::sort(here.begin(), here.end());
        found.insert(found.end(), here.begin(), here.end());
    }
    if (found.size() == 1) {
        *path = found[0];
        return true;
    }
    if (found.empty())
        *error = "no DOSBox configuration is found in " + patterns[0] + " or " + patterns[1] +
                 ". Name it: --dosbox-conf FILE.";
    else
        *error = "there are several DOSBox configurations: " + join_with_and(found) +
                 ". Name the one to follow: --dosbox-conf FILE.";
    return false;
}

}  // namespace host
