#include "mounted_image.h"

#include <unistd.h>

#include <filesystem>

#include "shell.h"

namespace fs = std::filesystem;

namespace {

// "" when every program is on the PATH, else which is missing and its package.
std::string missing_tools(ImageKind kind) {
    struct Tool {
        const char* program;
        const char* package;
    };
    static const Tool EXFAT[] = {{"mkfs.exfat", "exfatprogs"},
                                 {"mount.exfat-fuse", "exfat-fuse"},
                                 {"losetup", "mount"},
                                 {"umount", "mount"}};
    static const Tool NTFS[] = {{"mkntfs", "ntfs-3g"}, {"ntfs-3g", "ntfs-3g"}, {"umount", "mount"}};
    const Tool* begin = kind == ImageKind::exfat ? EXFAT : NTFS;
    const Tool* end = kind == ImageKind::exfat ? std::end(EXFAT) : std::end(NTFS);
    for (const Tool* t = begin; t != end; ++t) {
        int status = 0;
        shell_messages(std::string("command -v ") + t->program, &status);
        if (status != 0)
            return std::string(t->program) + " is missing (install the Debian package " +
                   t->package + ", or run scripts/deps.sh)";
    }
    return "";
}

}  // namespace

const char* image_kind_name(ImageKind kind) { return kind == ImageKind::exfat ? "exFAT" : "NTFS"; }

std::string MountedImage::mount(ImageKind kind, const std::string& image, const std::string& at,
                                int megabytes) {
    if (geteuid() != 0) return "mounting an image needs root";
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "there is no usable /dev/fuse";
    std::string missing = missing_tools(kind);
    if (!missing.empty()) return missing;

    int status = 0;
    std::string out = shell_messages(
        "truncate -s " + std::to_string(megabytes) + "M " + shell_quoted(image), &status);
    if (status != 0) return "cannot make the image file: " + out;
    out = kind == ImageKind::exfat ? shell_messages("mkfs.exfat " + shell_quoted(image), &status)
                                   : shell_messages("mkntfs -F -Q " + shell_quoted(image), &status);
    if (status != 0)
        return std::string("cannot make the ") + image_kind_name(kind) + " file system: " + out;
    fs::create_directories(at);

    std::string device = image;
    if (kind == ImageKind::exfat) {
        out = shell_messages("losetup -f --show " + shell_quoted(image), &status);
        if (status != 0) return "cannot attach the image to a loop device: " + out;
        loop_ = device = out;
    }
    out = kind == ImageKind::exfat
              ? shell_messages("mount.exfat-fuse " + shell_quoted(device) + " " + shell_quoted(at),
                               &status)
              : shell_messages("ntfs-3g " + shell_quoted(device) + " " + shell_quoted(at), &status);
    if (status != 0) {
        std::string why =
            std::string("cannot mount the ") + image_kind_name(kind) + " image: " + out;
        unmount();
        return why;
    }
    at_ = at;
    return "";
}

std::string MountedImage::unmount() {
    std::string problem;
    int status = 0;
    if (!at_.empty()) {
        std::string out = shell_messages("umount " + shell_quoted(at_), &status);
        if (status != 0) {
            // Busy (a process of the test still inside): detach it all the same,
            // so that nothing stays mounted after the test.
            problem = "umount " + at_ + ": " + out;
            shell_messages("umount -l " + shell_quoted(at_), &status);
        }
        at_.clear();
    }
    if (!loop_.empty()) {
        // A device still held by the ending daemon is let go once it closes.
        std::string out = shell_messages("losetup -d " + shell_quoted(loop_), &status);
        if (status != 0 && problem.empty()) problem = "losetup -d " + loop_ + ": " + out;
        loop_.clear();
    }
    return problem;
}
