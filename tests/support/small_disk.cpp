#include "small_disk.h"

#include <errno.h>
#include <string.h>
#include <sys/mount.h>

#include <filesystem>

namespace fs = std::filesystem;

SmallDisk::SmallDisk(std::string dir, uint64_t bytes, uint64_t inodes) : dir_(std::move(dir)) {
    std::string kept = dir_ + ".kept";
    std::error_code ec;
    fs::rename(dir_, kept, ec);
    fs::create_directory(dir_, ec);
    std::string data = "size=" + std::to_string(bytes) + ",mode=0755";
    if (inodes) data += ",nr_inodes=" + std::to_string(inodes);
    if (mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, data.c_str()) != 0) {
        error_ = std::string("mount of a tmpfs on ") + dir_ + " refused: " + strerror(errno);
        fs::remove(dir_, ec);
        fs::rename(kept, dir_, ec);
        return;
    }
    mounted_ = true;
    fs::copy(kept, dir_, fs::copy_options::recursive, ec);
    if (ec) error_ = "cannot copy " + kept + " onto the tmpfs: " + ec.message();
    fs::remove_all(kept, ec);
}

SmallDisk::~SmallDisk() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
}
