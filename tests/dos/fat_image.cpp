#include "fat_image.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "scratch_dir.h"
#include "shell.h"

namespace dostest {

namespace {

// mtools' name of a file on the image: "::/" and slashes.
std::string m_name(const std::string& dos) {
    std::string n = "::/" + dos;
    for (char& c : n)
        if (c == '\\') c = '/';
    return n;
}

// An mtools command on the image; mtools takes any geometry without asking.
std::string mtools(const std::string& command, const std::string& image, const std::string& args,
                   int* status) {
    return shell_messages(
        "MTOOLS_SKIP_CHECK=1 " + command + " -i " + shell_quoted(image) + " " + args, status);
}

}  // namespace

std::string FatImage::missing_tools() {
    static const char* const TOOLS[][2] = {{"mkfs.fat", "dosfstools"}, {"fsck.fat", "dosfstools"},
                                           {"mcopy", "mtools"},        {"mmd", "mtools"},
                                           {"mattrib", "mtools"},      {"minfo", "mtools"}};
    std::string missing;
    for (auto& t : TOOLS) {
        int status = 0;
        shell_messages(std::string("command -v ") + t[0], &status);
        if (status != 0)
            missing += std::string(missing.empty() ? "" : ", ") + t[0] + " (" + t[1] + ")";
    }
    return missing;
}

std::string FatImage::make() {
    int status = 0;
    unlink(path_.c_str());
    // 5,760 sectors of 512 bytes on 80 cylinders, 2 heads, 36 sectors a track.
    std::string out = shell_messages("mkfs.fat -C -F 12 -s " + std::to_string(CLUSTER_BYTES / 512) +
                                         " -g 2/36 -f 2 -r 224 " + shell_quoted(path_) + " 2880",
                                     &status);
    return status == 0 ? "" : "mkfs.fat failed: " + out;
}

std::string FatImage::make_dir(const std::string& name) {
    int status = 0;
    std::string out = mtools("mmd", path_, shell_quoted(m_name(name)), &status);
    return status == 0 ? "" : out;
}

std::string FatImage::put(const std::string& name, const std::string& bytes,
                          const std::string& attrs) {
    int status = 0;
    std::string host = path_ + ".put";
    std::ofstream(host, std::ios::binary) << bytes;
    std::string out =
        mtools("mcopy -o", path_, shell_quoted(host) + " " + shell_quoted(m_name(name)), &status);
    unlink(host.c_str());
    if (status != 0) return out;
    if (attrs.empty()) return "";
    out = mtools("mattrib", path_, attrs + " " + shell_quoted(m_name(name)), &status);
    return status == 0 ? "" : out;
}

bool FatImage::get(const std::string& name, std::string* bytes) const {
    int status = 0;
    std::string host = path_ + ".get";
    unlink(host.c_str());
    mtools("mcopy -n", path_, shell_quoted(m_name(name)) + " " + shell_quoted(host), &status);
    if (status != 0) return false;
    *bytes = read_host_file(host);
    unlink(host.c_str());
    return true;
}

std::map<std::string, std::string> FatImage::listing() const {
    // mattrib -/ prints a line a name: the attribute letters, then the name.
    int status = 0;
    std::istringstream lines(mtools("mattrib -/", path_, "::/", &status));
    std::map<std::string, std::string> names;
    // mdir -b prints a line a name, a directory's with a slash at its end.
    std::string dirs = mtools("mdir -/ -a -b", path_, "::/", &status) + "\n";
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find("::/");
        // Not a name (mattrib complains of "::/" on an image without files), or the root.
        if (at == std::string::npos || line.find_first_not_of(" RHSA") != at ||
            at + 3 == line.size())
            continue;
        std::string name = line.substr(at + 3), letters;
        for (char c : std::string("RHSA"))
            if (line.substr(0, at).find(c) != std::string::npos) letters += c;
        if (dirs.find(line.substr(at) + "/\n") != std::string::npos) name += '/';
        for (char& c : name)
            if (c == '/') c = '\\';
        names[name] = letters;
    }
    return names;
}

long FatImage::free_clusters() const {
    // fsck.fat -n ends with "<image>: <files> files, <used>/<total> clusters".
    int status = 0;
    std::string out = shell_messages("fsck.fat -n " + shell_quoted(path_), &status);
    size_t slash = out.rfind('/'), comma = out.rfind(", ");
    if (slash == std::string::npos || comma == std::string::npos || comma > slash) return -1;
    long used = atol(out.c_str() + comma + 2), total = atol(out.c_str() + slash + 1);
    return total > 0 ? total - used : -1;
}

std::string FatImage::leave_free(long left) {
    long free = free_clusters();
    if (free < left) return "the image has only " + std::to_string(free) + " clusters free";
    if (free == left) return "";
    return put("FILLER.BIN", std::string(size_t(free - left) * CLUSTER_BYTES, '\xF6'));
}

std::string FatImage::check() const {
    int status = 0;
    std::string out = shell_messages("fsck.fat -n " + shell_quoted(path_), &status);
    // A sound file system: the version line and the summary, nothing between.
    size_t lines = 0;
    for (char c : out) lines += c == '\n';
    return status == 0 && lines == 1 ? "" : out;
}

}  // namespace dostest
