#include "installer_place.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos_fs.h"
#include "file_identity.h"
#include "install_layout.h"
#include "launcher_folder.h"
#include "text.h"

namespace host {

namespace {

std::string scratch;  // the private folder, once made

std::string real_path(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

// Whether DOS name `dos` resolves to the very file `id` names.
bool resolves_to(const std::string& dos, const FileIdentity& id) {
    std::string host = drives_host_path(dos.c_str());
    FileIdentity got;
    return !host.empty() && file_identity(host, &got) && got == id;
}

// Tries `letter`:`dos_dir` (drive already mapped) as the current directory.
bool try_current(char letter, const std::string& dos_dir, const FileIdentity& id) {
    std::string dir = std::string(1, letter) + ":" + dos_dir;
    if (dir.back() != '\\') dir += '\\';
    std::string error;
    return resolves_to(dir + INSTALLER_NAME, id) && drives_set_current(letter, dos_dir, &error);
}

bool copy_file(const std::string& from, const std::string& to, std::string* error) {
    FILE* in = fopen(from.c_str(), "rb");
    FILE* out = in ? fopen(to.c_str(), "wb") : nullptr;
    bool ok = in && out;
    char buf[65536];
    size_t n;
    while (ok && (n = fread(buf, 1, sizeof buf, in)) > 0) ok = fwrite(buf, 1, n, out) == n;
    ok = ok && !ferror(in);
    // fclose writes out what is still buffered, so a full disk may show only here.
    if (out && fclose(out) != 0) ok = false;
    if (in) fclose(in);
    if (!ok) *error = "cannot copy the installer file into " + to + ": " + strerror(errno) + ".";
    return ok;
}

}  // namespace

std::string default_installer_path() {
    std::string shipped = launcher_folder() + "/../share/3dfxwrec/" INSTALLER_NAME;
    if (access(INSTALLER_NAME, F_OK) != 0 && access(shipped.c_str(), F_OK) == 0) return shipped;
    return INSTALLER_NAME;
}

bool place_installer(const std::string& installer, const std::vector<MappedDrive>& drives,
                     std::string* error) {
    std::string file = real_path(installer);
    FileIdentity id;
    if (file.empty() || !file_identity(file, &id)) {
        *error = "cannot find the installer file " + installer + ".";
        return false;
    }
    std::string folder = folder_of(file, "");
    if (folder.empty()) folder = "/";

    // The deepest mapped drive whose folder holds the file's folder.
    char best = 0;
    std::string best_root;
    for (const MappedDrive& d : drives) {
        std::string root = real_path(d.dir);
        bool inside =
            !root.empty() && (folder == root || (folder.compare(0, root.size(), root) == 0 &&
                                                 (root == "/" || folder[root.size()] == '/')));
        if (inside && root.size() >= best_root.size()) {
            best = d.letter;
            best_root = root;
        }
    }
    if (best) {
        std::string rest = folder.substr(best_root == "/" ? 0 : best_root.size());
        std::string dos_dir = rest.empty() ? "\\" : rest;
        for (char& c : dos_dir)
            if (c == '/') c = '\\';
        if (try_current(best, dos_dir, id)) return true;
    }

    for (const MappedDrive& d : drives)
        if (d.letter == 'A') {
            *error = "the installer file " + installer +
                     " lies outside every mapped drive, and "
                     "A: is already mapped onto " +
                     d.dir +
                     ". Put the installer inside a "
                     "mapped drive, or leave A: for it.";
            return false;
        }
    // A: on the file's own folder, as if it ran from a floppy, when the file
    // is found there by its DOS name.
    if (drives_map('A', folder, error) && try_current('A', "\\", id)) return true;

    // Else a private folder that holds it under the DOS name.
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/3dfxwrec-a-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        *error = "cannot make a scratch folder for drive A: (" + pattern + "): " + strerror(errno) +
                 ". Set TMPDIR to a writable folder.";
        return false;
    }
    scratch = pattern;
    std::string placed = scratch + "/" INSTALLER_NAME;
    if (link(file.c_str(), placed.c_str()) != 0 && !copy_file(file, placed, error)) return false;
    if (!drives_map('A', scratch, error) || !drives_set_current('A', "\\", error)) return false;
    return true;
}

void remove_installer_scratch() {
    // An empty string means nothing to remove, which makes repeated calls harmless.
    if (scratch.empty()) return;
    unlink((scratch + "/" INSTALLER_NAME).c_str());
    rmdir(scratch.c_str());
    scratch.clear();
}

const std::string& installer_scratch_folder() { return scratch; }

}  // namespace host
