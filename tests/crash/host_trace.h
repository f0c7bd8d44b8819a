// The file changes of one run of the launcher, as the host saw them
// (recorded by trace_preload.cpp), and a folder's files as the crash models
// hold them: directory entries that name inodes, each inode with its bytes,
// permission bits and owner.
#pragma once
#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace crash {

enum class Op {
    create,
    truncate,
    write,
    commit_file,  // fsync: the file's data, length, mode and owner
    commit_data,  // fdatasync: its data and length only
    commit_dir,
    rename,
    link,
    unlink,
    meta,
    xattr,  // an extended attribute set or removed
};

// One change. Folders are paths below the traced root ("." for the root);
// `key` names the inode concerned (the host's device and inode number).
struct HostOp {
    Op op = Op::create;
    std::string dir, name;    // the entry (for a rename or a link: the old one)
    std::string dir2, name2;  // a rename's or link's new entry
    std::string key;
    uint64_t offset = 0, length = 0;           // a write's place; a truncate's length
    std::shared_ptr<const std::string> bytes;  // a write's bytes
    uint32_t mode = 0, uid = 0, gid = 0;       // a create's or a metadata change's result
    bool noreplace = false;                    // a rename that refuses a taken name
    std::string attr;                          // an xattr change's attribute
    bool removed = false;                      // ... removed, else set to *bytes
};

// Reads the record at `log` (and its bytes at `log`.data). False, with
// *error, when a line cannot be read or names a change the models do not know.
bool read_trace(const std::string& log, std::vector<HostOp>* ops, std::string* error);

// "rename C/Games/Wreck/WRNEW000.$$$ -> voodo2c.exe", for messages.
std::string describe(const HostOp& op);

// File bytes shared between the states that hold them, with their digest.
struct Blob {
    std::string bytes;
    uint64_t digest;
};
std::shared_ptr<const Blob> make_blob(std::string bytes);

struct Inode {
    std::shared_ptr<const Blob> data;
    uint32_t mode = 0644, uid = 0, gid = 0;
    std::map<std::string, std::string> xattrs;  // extended attributes
};

// The files below a root. Folders never change in a run; `entries` holds
// the regular files of each, by host name.
struct Tree {
    std::set<std::string> dirs;
    std::map<std::string, std::map<std::string, int>> entries;  // folder -> name -> inode
    std::map<int, Inode> inodes;
    std::map<std::string, int> keys;  // host inode key -> inode, for the trace's changes
    int next_inode = 0;
};

// The folders and regular files below `root`.
Tree scan(const std::string& root);
// Lays `t` out below the empty folder `root`: names of one inode become
// hard links of one file; each file gets its mode, extended attributes and,
// when we may, owner.
void materialise(const Tree& t, const std::string& root);

// The inode of the tree that each change of `ops` concerns (-1 for none),
// the trace's host keys resolved as the changes go, new files numbered on
// from the tree's last.
std::vector<int> inode_ids(const Tree& start, const std::vector<HostOp>& ops);

// What part of a change to make: all of it; of a create, only the new inode
// or only its entry; of a rename between two folders, only the removal of
// the old name or only the new name.
enum class Part { all, inode, entry, old_name, new_name };

// Makes change `op` on inode `id` of `t`.
void apply(Tree* t, const HostOp& op, int id, Part part = Part::all);

// What the regular files inside (or outside) folder `dir` hold, one line a
// file: its path, size, digest, mode, owner, the earlier path that it is a
// hard link of, and after " | " its extended attributes. Two trees with equal listings look alike there.
std::map<std::string, std::string> listing(const Tree& t, const std::string& dir, bool inside);
// A digest of the whole tree.
uint64_t digest(const Tree& t);

}  // namespace crash
