#include "host_trace.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace crash {

namespace {

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
        if (c == '\t') {
            f.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    f.push_back(cur);
    return f;
}

std::string join(const std::string& dir, const std::string& name) {
    return dir == "." ? name : dir + "/" + name;
}

}  // namespace

bool read_trace(const std::string& log, std::vector<HostOp>* ops, std::string* error) {
    std::ifstream in(log);
    const std::string data = read_host_file(log + ".data");
    if (!in) {
        *error = "no record at " + log;
        return false;
    }
    std::string line;
    ops->clear();
    for (int n = 1; std::getline(in, line); ++n) {
        const std::vector<std::string> f = fields(line);
        const std::string& t = f[0];
        HostOp o;
        auto set = [&o](Op op, const std::string& dir, const std::string& name,
                        const std::string& dir2, const std::string& name2, const std::string& key) {
            o.op = op;
            o.dir = dir;
            o.name = name;
            o.dir2 = dir2;
            o.name2 = name2;
            o.key = key;
        };
        auto want = [&](size_t k) {
            if (f.size() == k) return true;
            *error = log + ", line " + std::to_string(n) + ": " + line;
            return false;
        };
        if (t == "C" && want(7)) {
            set(Op::create, f[1], f[2], "", "", f[3]);
            o.mode = static_cast<uint32_t>(std::stoul(f[4], nullptr, 8));
            o.uid = static_cast<uint32_t>(std::stoul(f[5]));
            o.gid = static_cast<uint32_t>(std::stoul(f[6]));
        } else if (t == "T" && want(3)) {
            set(Op::truncate, "", "", "", "", f[1]);
            o.length = std::stoull(f[2]);
        } else if (t == "W" && want(5)) {
            set(Op::write, "", "", "", "", f[1]);
            o.offset = std::stoull(f[2]);
            o.length = std::stoull(f[3]);
            const uint64_t at = std::stoull(f[4]);
            if (at + o.length > data.size()) {
                *error = log + ".data is shorter than line " + std::to_string(n) + " says";
                return false;
            }
            o.bytes = std::make_shared<const std::string>(data.substr(at, o.length));
        } else if (t == "F" && want(2)) {
            set(Op::commit_file, "", "", "", "", f[1]);
        } else if (t == "S" && want(2)) {
            set(Op::commit_data, "", "", "", "", f[1]);
        } else if (t == "D" && want(2)) {
            set(Op::commit_dir, f[1], "", "", "", "");
        } else if (t == "R" && want(7)) {
            set(Op::rename, f[1], f[2], f[3], f[4], f[5]);
            o.noreplace = f[6] == "1";
        } else if (t == "L" && want(6)) {
            set(Op::link, f[1], f[2], f[3], f[4], f[5]);
        } else if (t == "U" && want(4)) {
            set(Op::unlink, f[1], f[2], "", "", f[3]);
        } else if (t == "M" && want(5)) {
            set(Op::meta, "", "", "", "", f[1]);
            o.mode = static_cast<uint32_t>(std::stoul(f[2], nullptr, 8));
            o.uid = static_cast<uint32_t>(std::stoul(f[3]));
            o.gid = static_cast<uint32_t>(std::stoul(f[4]));
        } else if (t == "A" && want(4) && !f[3].empty() && (f[3][0] == '-' || f[3][0] == '=')) {
            set(Op::xattr, "", "", "", "", f[1]);
            o.attr = f[2];
            o.removed = f[3][0] == '-';
            std::string v;
            for (size_t i = 1; i + 1 < f[3].size(); i += 2)
                v += static_cast<char>(std::stoi(f[3].substr(i, 2), nullptr, 16));
            o.bytes = std::make_shared<const std::string>(v);
        } else {
            if (error->empty())
                *error = "the run made a change that the crash models do not know: " + line;
            return false;
        }
        ops->push_back(o);
    }
    return true;
}

std::string describe(const HostOp& o) {
    switch (o.op) {
        case Op::create: return "create " + join(o.dir, o.name);
        case Op::truncate: return "truncate to " + std::to_string(o.length);
        case Op::write:
            return "write " + std::to_string(o.length) + " bytes at " + std::to_string(o.offset);
        case Op::commit_file: return "commit a file";
        case Op::commit_data: return "commit a file's data";
        case Op::commit_dir: return "commit the folder " + o.dir;
        case Op::rename: return "rename " + join(o.dir, o.name) + " -> " + join(o.dir2, o.name2);
        case Op::link: return "link " + join(o.dir, o.name) + " -> " + join(o.dir2, o.name2);
        case Op::unlink: return "unlink " + join(o.dir, o.name);
        case Op::meta: return "set a file's mode or owner";
        case Op::xattr: return (o.removed ? "remove a file's " : "set a file's ") + o.attr;
    }
    return "?";
}

std::shared_ptr<const Blob> make_blob(std::string bytes) {
    const uint64_t d = std::hash<std::string>()(bytes) ^ (bytes.size() * 0x9E3779B97F4A7C15ull);
    return std::make_shared<const Blob>(Blob{std::move(bytes), d});
}

namespace {

std::map<std::string, std::string> xattrs_of(const std::string& path) {
    std::map<std::string, std::string> x;
    char names[4096];
    const ssize_t n = llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t v = lgetxattr(path.c_str(), names + at, value, sizeof value);
        if (v >= 0) x[names + at] = std::string(value, static_cast<size_t>(v));
    }
    return x;
}

}  // namespace

Tree scan(const std::string& root) {
    Tree t;
    t.dirs.insert(".");
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            t.dirs.insert(rel);
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        const std::string key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
        auto k = t.keys.find(key);
        int id;
        if (k != t.keys.end()) {
            id = k->second;
        } else {
            id = t.next_inode++;
            t.keys[key] = id;
            t.inodes[id] = {make_blob(read_host_file(it->path().string())), st.st_mode & 07777,
                            st.st_uid, st.st_gid, xattrs_of(it->path().string())};
        }
        const fs::path p(rel);
        const std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
        t.entries[dir][p.filename().string()] = id;
    }
    return t;
}

void materialise(const Tree& t, const std::string& root) {
    for (const std::string& d : t.dirs)
        if (d != ".") fs::create_directories(root + "/" + d);
    std::map<int, std::string> first;  // inode -> the path written for it
    for (const auto& [dir, names] : t.entries)
        for (const auto& [name, id] : names) {
            const std::string path = root + "/" + join(dir, name);
            auto f = first.find(id);
            if (f != first.end()) {
                if (link(f->second.c_str(), path.c_str()) != 0)
                    throw std::runtime_error("cannot link " + path);
                continue;
            }
            const Inode& ino = t.inodes.at(id);
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) throw std::runtime_error("cannot create " + path);
            const std::string& b = ino.data->bytes;
            bool ok = write(fd, b.data(), b.size()) == static_cast<ssize_t>(b.size());
            if (geteuid() == 0) ok = ok && fchown(fd, ino.uid, ino.gid) == 0;
            for (const auto& [name, value] : ino.xattrs)
                ok = ok && fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0;
            // After the access list, whose mask the mode sets.
            ok = ok && fchmod(fd, ino.mode) == 0;
            close(fd);
            if (!ok) throw std::runtime_error("cannot write " + path);
            first[id] = path;
        }
}

std::vector<int> inode_ids(const Tree& start, const std::vector<HostOp>& ops) {
    std::map<std::string, int> keys = start.keys;
    int next = start.next_inode;
    std::vector<int> ids;
    for (const HostOp& o : ops) {
        if (o.op == Op::create) keys[o.key] = next++;
        auto k = keys.find(o.key);
        ids.push_back(k == keys.end() ? -1 : k->second);
    }
    return ids;
}

void apply(Tree* t, const HostOp& o, int id, Part part) {
    if (id < 0 && o.op != Op::commit_dir) return;  // a file the tree does not hold
    Inode* i = t->inodes.count(id) ? &t->inodes[id] : nullptr;
    switch (o.op) {
        case Op::create:
            if (part != Part::entry) t->inodes[id] = {make_blob(""), o.mode, o.uid, o.gid, {}};
            if (part != Part::inode) t->entries[o.dir][o.name] = id;
            t->next_inode = std::max(t->next_inode, id + 1);
            break;
        case Op::truncate:
            if (i) {
                std::string b = i->data->bytes;
                b.resize(o.length);
                i->data = make_blob(std::move(b));
            }
            break;
        case Op::write:
            if (i) {
                std::string b = i->data->bytes;
                if (b.size() < o.offset + o.length) b.resize(o.offset + o.length);
                b.replace(o.offset, o.length, *o.bytes);
                i->data = make_blob(std::move(b));
            }
            break;
        case Op::meta:
            if (i) {
                i->mode = o.mode;
                i->uid = o.uid;
                i->gid = o.gid;
            }
            break;
        case Op::xattr:
            if (i && o.removed) i->xattrs.erase(o.attr);
            if (i && !o.removed) i->xattrs[o.attr] = *o.bytes;
            break;
        case Op::rename:
        case Op::link:
            if (o.op == Op::rename && part != Part::new_name) {
                auto& from = t->entries[o.dir];
                auto e = from.find(o.name);
                if (e != from.end() && e->second == id) from.erase(e);
            }
            if (part != Part::old_name) t->entries[o.dir2][o.name2] = id;
            break;
        case Op::unlink: {
            auto& in = t->entries[o.dir];
            auto e = in.find(o.name);
            if (e != in.end() && e->second == id) in.erase(e);
            break;
        }
        case Op::commit_file:
        case Op::commit_data:
        case Op::commit_dir: break;
    }
}

std::map<std::string, std::string> listing(const Tree& t, const std::string& dir, bool inside) {
    std::map<std::string, std::string> l;
    std::map<int, std::string> first;
    for (const auto& [d, names] : t.entries) {
        const bool in = d == dir || d.compare(0, dir.size() + 1, dir + "/") == 0;
        for (const auto& [name, id] : names) {
            const std::string path = join(d, name);
            auto f = first.find(id);
            const std::string same = f == first.end() ? "" : ", a link of " + f->second;
            if (f == first.end()) first[id] = path;
            if (in != inside) continue;
            const Inode& i = t.inodes.at(id);
            char m[80];
            snprintf(m, sizeof m, "%zu bytes, digest %016llx, mode %04o, owner %u:%u",
                     i.data->bytes.size(), static_cast<unsigned long long>(i.data->digest), i.mode,
                     i.uid, i.gid);
            std::string x;
            for (const auto& [name, value] : i.xattrs)
                x += (x.empty() ? " | " : ", ") + name + " of " + std::to_string(value.size()) +
                     " bytes";
            l[inside ? path.substr(dir.size() + 1) : path] = m + same + x;
        }
    }
    return l;
}

uint64_t digest(const Tree& t) {
    std::string s;
    for (const auto& [path, what] : listing(t, "", false)) s += path + "\n" + what + "\n";
    return std::hash<std::string>()(s);
}

}  // namespace crash
