// A real file system in an image file, mounted for a test: exFAT through
// exfat-fuse (on a loop device, as it wants a block device when run as root)
// or NTFS through ntfs-3g (on the image itself).
#pragma once
#include <ostream>
#include <string>

enum class ImageKind { exfat, ntfs };

const char* image_kind_name(ImageKind kind);  // "exFAT" or "NTFS"
inline void PrintTo(ImageKind kind, std::ostream* os) { *os << image_kind_name(kind); }

class MountedImage {
public:
    MountedImage() = default;
    ~MountedImage() { unmount(); }
    MountedImage(const MountedImage&) = delete;
    MountedImage& operator=(const MountedImage&) = delete;

    // Makes a fresh file system of `megabytes` in `image` and mounts it on the
    // folder `at` (created). Returns "" when mounted, else why this machine
    // cannot (not root, no /dev/fuse, a tool missing, the mount refused).
    std::string mount(ImageKind kind, const std::string& image, const std::string& at,
                      int megabytes);
    // Unmounts and lets the loop device go; nothing when not mounted. Returns
    // "" when done, else what failed.
    std::string unmount();
    bool mounted() const { return !at_.empty(); }

private:
    std::string at_;    // the mount point while mounted
    std::string loop_;  // the loop device that holds the image, if any
};
