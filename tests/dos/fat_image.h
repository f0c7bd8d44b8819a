// A FAT12 floppy image for DOSBox's own FAT driver (imgmount): made with
// mkfs.fat, filled and read with mtools, checked with fsck.fat. Names are DOS
// names below the root, with backslashes ("GAMES\WRECK\VOODO2C.EXE").
#pragma once
#include <stdint.h>

#include <map>
#include <string>

namespace dostest {

class FatImage {
public:
    // The programs that the image needs, with their packages ("" when all are there).
    static std::string missing_tools();

    explicit FatImage(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    // A fresh 2,880 KiB image (the largest floppy that DOSBox takes): FAT12,
    // clusters of CLUSTER_BYTES, 224 root entries. "" on success, else why not.
    std::string make();
    static constexpr uint32_t CLUSTER_BYTES = 2048;

    // Each returns "" on success, else the tool's message.
    std::string make_dir(const std::string& name);
    // A file holding `bytes`, then `attrs` given to it as mattrib takes them ("+h +s").
    std::string put(const std::string& name, const std::string& bytes,
                    const std::string& attrs = "");

    // The bytes of the file `name`; false when there is no such file.
    bool get(const std::string& name, std::string* bytes) const;

    // Every file and directory on the image by its name, with its attribute
    // letters in the order R H S A (a directory's name ends in a backslash).
    std::map<std::string, std::string> listing() const;

    // The clusters that are free, or -1 when the image cannot be read.
    long free_clusters() const;
    // Fills free space with a file of whole clusters at the root so that
    // exactly `left` clusters stay free. "" on success.
    std::string leave_free(long left);

    // fsck.fat -n: "" when it finds the file system sound, else what it says.
    std::string check() const;

private:
    std::string path_;
};

}  // namespace dostest
