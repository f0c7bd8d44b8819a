#include "failure_words.h"

#include <errno.h>
#include <string.h>

#include "files.h"
#include "read_only_drives.h"
#include "stop_settle.h"
#include "text.h"

namespace host {

namespace {

#ifdef _WIN32
constexpr const char MAKE_WRITABLE[] = "attrib -r ";
#else
constexpr const char MAKE_WRITABLE[] = "chmod u+w ";
#endif

// Why the service failed on `name`, as the end of a sentence.
std::string cause(const FileFailure& f) {
    const std::string& name =
        f.op == FileOp::rename && f.host_error == EEXIST && !f.new_name.empty() ? f.new_name
                                                                                : f.dos_name;
    const std::string host = drives_host_path(name.c_str());
    // A drive mapped read-only refuses every change, whatever the host says.
    if (name.size() >= 2 && name[1] == ':' && drive_is_read_only(name[0]))
        return "drive " + name.substr(0, 2) +
               " is mapped read-only, as a CD-ROM; copy the game to a drive that is mapped for "
               "writing, then install there";
    switch (f.host_error) {
        case EACCES:
        case EROFS: {
            uint16_t attrib;
            if (f.host_error == EROFS) return "the host's disk there is mounted read-only";
            // A read-only file, as the drive shows it; else its folder refused the new name.
            if (!host.empty() && dos_getattr(name.c_str(), &attrib) == 0 &&
                (attrib & (DOS_ATTR_READONLY | DOS_ATTR_DIRECTORY)) == DOS_ATTR_READONLY)
                return read_only_file_words(host);
            if (!host.empty())
                return "its folder is not writable; " + make_writable(host_folder(host));
            return "the host refuses it (permission denied)";
        }
        case ENOSPC:
            return "the disk is full; free room on drive " + name.substr(0, 2) + ", then run again";
#ifdef EDQUOT
        case EDQUOT: return "the disk quota is used up; free room there, then run again";
#endif
        case EFBIG: return "the host does not allow a file that large (File too large)";
        case EEXIST: return "the name is taken: " + remove_or_rename(name);
        // A Windows sharing violation (drives/win32/errors.cpp).
        case EBUSY: return "it is in use by another program; close that program, then run again";
        case EISDIR: return DIRECTORY_IN_THE_WAY;
        case EPERM: return OTHER_ENTRY_IN_THE_WAY;
        case ENOENT:
        case ENOTDIR: return "its folder is missing";
        default: return std::string("the host says \"") + strerror(f.host_error) + "\"";
    }
}

}  // namespace

const char DIRECTORY_IN_THE_WAY[] = "a directory of that name is in the way";
const char OTHER_ENTRY_IN_THE_WAY[] =
    "a device or another kind of entry of that name is in the way";

std::string read_only_file_words(const std::string& host) {
    return "it is a read-only file; " + make_writable(host);
}

std::string host_folder(const std::string& path) { return folder_of(path, path); }

std::string make_writable(const std::string& host) {
    return "make it writable (" + std::string(MAKE_WRITABLE) + host + "), then run again";
}

bool failure_explains_copy(const FileFailure& f) {
    return f.op != FileOp::open && f.op != FileOp::read;
}

std::string failure_sentence(const FileFailure& f) {
    std::string what = std::string(" It could not ") + file_op_name(f.op) + " " + f.dos_name;
    if (f.op == FileOp::rename && !f.new_name.empty()) what += " to " + f.new_name;
    return what + ": " + cause(f) + ".";
}

}  // namespace host
