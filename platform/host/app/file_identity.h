// Which file a path names, whole: two paths name one file when their
// identities are equal. On Linux the device and inode; on Windows the
// volume's serial number and the 64-bit file ID (win32/file_identity.cpp),
// which the C runtime's stat leaves out.
#pragma once
#include <stdint.h>

#include <string>

namespace host {

struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator==(const FileIdentity& o) const { return volume == o.volume && index == o.index; }
};

// The identity of the file at `path`, links followed; false when it cannot be had.
bool file_identity(const std::string& path, FileIdentity* out);

}  // namespace host
