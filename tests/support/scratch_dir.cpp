/*
 * Gives a test a folder of its own for the lifetime of one object. The constructor makes the
 * folder and keeps its path in root_, which the other methods prefix to their relative names.
 * Set-up failures throw, while clean-up and lookups swallow errors through error codes.
 */
#include "scratch_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "3dfxwrec-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so tmpl holds the real name only after this call.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a scratch folder");
    root_ = tmpl;
}

ScratchDir::~ScratchDir() {
    // Errors land in ec because a destructor must not throw. Each folder gets its owner bits
    // before the increment descends into it.
    std::error_code ec;
    // Read-only files and folders must not keep their parent alive.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::end(it);
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

void ScratchDir::mkdirs(const std::string& rel) const { fs::create_directories(*this / rel); }

void ScratchDir::write(const std::string& rel, const std::string& bytes) const {
    fs::path p = *this / rel;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string ScratchDir::read(const std::string& rel) const { return read_host_file(*this / rel); }

bool ScratchDir::exists(const std::string& rel) const {
    std::error_code ec;
    // symlink_status does not follow the link, so a dangling link still counts as existing.
    return fs::exists(fs::symlink_status(*this / rel, ec));
}

void ScratchDir::set_readonly(const std::string& rel) const { chmod((*this / rel).c_str(), 0444); }

std::vector<std::string> ScratchDir::files_below(const std::string& rel) const {
    std::vector<std::string> out;
    fs::path base = rel.empty() ? fs::path(root_) : fs::path(*this / rel);
    std::error_code ec;
    // A missing base sets ec and yields an empty list.
    for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (!it->is_directory()) out.push_back(fs::relative(it->path(), base).string());
    }
    // Directory iteration has no specified order, so sorting makes results comparable.
    std::sort(out.begin(), out.end());
    return out;
}

std::string read_host_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
