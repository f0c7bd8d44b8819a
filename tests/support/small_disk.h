// A small real disk for tests of a disk that fills up.
#pragma once
#include <stdint.h>

#include <string>

// A tmpfs of `bytes` mounted onto the folder `dir`, which keeps what it held:
// a real disk that fills up. Unmounted when the object goes, and with it what
// was written there.
class SmallDisk {
public:
    // With `inodes`, no more than that many files and folders fit, however
    // much room is left.
    SmallDisk(std::string dir, uint64_t bytes, uint64_t inodes = 0);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    // "" when mounted, else why not.
    const std::string& error() const { return error_; }

private:
    std::string dir_, error_;
    bool mounted_ = false;
};
