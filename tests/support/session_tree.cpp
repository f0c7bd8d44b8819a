/*
 * Records a folder tree as a map from relative path to file status, and judges what a run did by
 * comparing two such maps. snapshot fills the map through the recursive walk. check_writes then
 * sorts the differences into leftover temporary files, removals, entries of a wrong kind or place,
 * and payload files, whose bytes it compares with those of payload. It reads these bytes from the
 * disk when it is called, so the tree must still be as the second snapshot found it.
 */
#include "session_tree.h"

#include <ctype.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "install.h"
#include "install_fixture.h"

namespace support {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

// A directory that cannot be opened adds nothing below it, but its own entry is already in the
// map, put there by the caller.
void walk(const std::string& root, const std::string& rel, Tree* out) {
    std::string dir = rel.empty() ? root : root + "/" + rel;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    // Closed before the recursion below, so that only one directory is open at a time, however
    // deep the tree is.
    closedir(d);
    for (const std::string& n : names) {
        std::string r = rel.empty() ? n : rel + "/" + n;
        std::string full = root + "/" + r;
        struct stat st;
        // lstat describes a link itself. A link to a directory thus gets type 'l' and is not
        // entered, which also keeps a link cycle from recursing forever.
        if (lstat(full.c_str(), &st) != 0) continue;
        TreeEntry e;
        e.size = (uint64_t)st.st_size;
        e.mtime_ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
        e.ino = st.st_ino;
        e.mode = st.st_mode;
        if (S_ISREG(st.st_mode)) {
            e.type = 'f';
        } else if (S_ISDIR(st.st_mode)) {
            e.type = 'd';
        } else if (S_ISLNK(st.st_mode)) {
            e.type = 'l';
            char buf[4096];
            ssize_t k = readlink(full.c_str(), buf, sizeof buf);
            // readlink adds no terminating zero, so the length has to come from its result.
            if (k > 0) e.link.assign(buf, (size_t)k);
        } else {
            e.type = 'o';
        }
        (*out)[r] = e;
        if (e.type == 'd') walk(root, r, out);
    }
}

bool same(const TreeEntry& a, const TreeEntry& b) {
    if (a.type != b.type || a.mode != b.mode || a.link != b.link) return false;
    if (a.type == 'd') return true;  // a directory's times change with its entries
    // Not the change time: a hard link made elsewhere to the same file moves it.
    return a.size == b.size && a.mtime_ns == b.mtime_ns && a.ino == b.ino;
}

// The payload file that a path names by its last component, or -1.
int payload_index(const std::string& rel) {
    // Without a '/', rfind gives npos, and npos + 1 wraps to 0: the whole path is then the base
    // name.
    std::string base = lower(rel.substr(rel.rfind('/') + 1));
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        std::string n = payload_rel_name(i);
        if (lower(n.substr(n.rfind('/') + 1)) == base) return i;
    }
    return -1;
}

}  // namespace

std::string payload_rel_name(int i) {
    std::string n = files[i].name;
    for (char& c : n)
        if (c == '\\') c = '/';
    return n;
}

Tree snapshot(const std::string& root) {
    Tree t;
    walk(root, "", &t);
    return t;
}

const std::string& payload(int i) {
    // Cut from the installer on the first call and kept, so the references handed out stay valid.
    // An index outside the table makes at() throw.
    static std::vector<std::string> slices;
    if (slices.empty())
        for (int k = 0; k < PAYLOAD_FILES; ++k)
            slices.push_back(payload_slice(built_installer(), k));
    return slices.at((size_t)i);
}

WriteCheck check_writes(const Tree& before, const Tree& after, const std::string& root,
                        const std::vector<std::string>& drive_dirs) {
    WriteCheck c;
    auto problem = [&](const std::string& p) {
        // At most 20 problems are kept. Later ones are dropped, but the list is no longer empty
        // then, so the run still fails.
        if (c.problems.size() < 20) c.problems.push_back(p);
    };
    // A user's own file of such a name stays as it was; a new or changed one
    // is the installer's.
    auto temporary = [&](const std::string& rel, const TreeEntry& e) {
        auto old = before.find(rel);
        return rel.find("$$$") != std::string::npos &&
               (old == before.end() || !same(old->second, e));
    };
    for (const auto& [rel, e] : after)
        if (temporary(rel, e)) problem(rel + " is a temporary file that was left behind");
    for (const auto& [rel, e] : before)
        if (!after.count(rel)) problem(rel + " was removed");

    std::set<int> written;
    std::set<std::string> dirs;
    for (const auto& [rel, e] : after) {
        auto old = before.find(rel);
        if (old != before.end() && same(old->second, e)) continue;
        if (temporary(rel, e)) continue;  // reported above
        if (e.type != 'f') {
            problem(rel + (old == before.end() ? " was created" : " was changed") +
                    " and is not a regular file");
            continue;
        }
        int k = payload_index(rel);
        std::string name = k < 0 ? "" : payload_rel_name(k);
        // The whole table name must end the path, after a '/'. With a name of 9 characters, a path
        // of 14 is compared from position 5 and needs the '/' at position 4. The size test comes
        // first because the subtractions are unsigned and would wrap on a shorter path.
        if (k < 0 || rel.size() <= name.size() ||
            lower(rel.substr(rel.size() - name.size())) != lower(name) ||
            rel[rel.size() - name.size() - 1] != '/') {
            std::string how = old == before.end() ? "created" : "changed";
            if (old != before.end()) {
                const TreeEntry& b = old->second;
                how += " (size " + std::to_string(b.size) + " -> " + std::to_string(e.size) +
                       (b.mtime_ns != e.mtime_ns ? ", modified" : "") +
                       (b.ino != e.ino ? ", replaced" : "") + (b.mode != e.mode ? ", mode" : "") +
                       ")";
            }
            problem(rel + " was " + how + ", and it is not a payload file below a game directory");
            continue;
        }
        std::string dir = rel.substr(0, rel.size() - name.size() - 1);
        bool on_drive = false;
        // The '/' added to the drive keeps a mere common prefix from matching: "cd/game" is not
        // below "c", since "cd" differs from "c/".
        for (const std::string& d : drive_dirs)
            if (dir == d || dir.compare(0, d.size() + 1, d + "/") == 0) on_drive = true;
        if (!on_drive) problem(rel + " was written outside every mapped drive");
        dirs.insert(dir);
        written.insert(k);
        std::string bytes = read_host_file(root + "/" + rel);
        if (bytes != payload(k))
            problem(rel + " holds " + std::to_string(bytes.size()) + " bytes that are not its " +
                    std::to_string(payload(k).size()) + " payload bytes");
    }
    if (dirs.size() > 1) {
        std::string list;
        for (const std::string& d : dirs) list += (list.empty() ? "" : ", ") + d;
        problem("payload files were written into several directories: " + list);
    }
    if (!dirs.empty()) c.dir = *dirs.begin();
    c.written = (int)written.size();
    // The indexes are distinct, so they are exactly 0 to written-1 when none reaches the count.
    // With 0, 1 and 3 written the count is 3, and file 3 is reported.
    for (int k : written)
        if (k >= c.written)
            problem(std::string(files[k].name) +
                    " was written although an earlier payload file "
                    "was not");
    if (c.written > 0 && c.written < PAYLOAD_FILES)
        problem("only " + std::to_string(c.written) +
                " of the ten payload files were written: an "
                "installation must place all of them or none");
    return c;
}

}  // namespace support
