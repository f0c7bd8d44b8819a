// What a replaced file passes on to the file that replaces it: permission
// bits, owner, group, access list, and the host name that its DOS name had,
// recorded on the new file so that another process that finishes the
// replacement gives it that name too.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "dos_resolve.h"
#include "files.h"
#include "machine_time.h"

namespace host {
namespace {

constexpr const char* ACL_ACCESS = "system.posix_acl_access";

// The path through which the xattr calls reach the file that `fd` holds,
// O_PATH descriptors included: they take no descriptor of those.
std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string user_name(uid_t uid) {
    char buf[1024];
    struct passwd pw, *found = nullptr;
    if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found) return pw.pw_name;
    return std::to_string(uid);
}

std::string group_name(gid_t gid) {
    char buf[1024];
    struct group gr, *found = nullptr;
    if (getgrgid_r(gid, &gr, buf, sizeof buf, &found) == 0 && found) return gr.gr_name;
    return std::to_string(gid);
}

bool in_group(gid_t gid) {
    if (gid == getegid()) return true;
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
    const int n = groups.empty() ? 0 : getgroups(count, groups.data());
    for (int i = 0; i < n; ++i)
        if (groups[static_cast<size_t>(i)] == gid) return true;
    return false;
}

// Records for the launcher's message that the owner and group of the file
// at `host_path` (status `st`) cannot be given to its replacement.
void refuse_owner(const std::string& host_path, const struct stat& st) {
    dosfs::record_keep_refusal({host_path, user_name(st.st_uid), group_name(st.st_gid)});
}

// Whether this process may give a file of its own the owner and group of the
// file of status `st`, as chown(2) decides it; else the refusal is recorded.
bool may_give_owner(const std::string& host_path, const struct stat& st) {
    const bool ok = geteuid() == 0 || (st.st_uid == geteuid() && in_group(st.st_gid));
    if (!ok) refuse_owner(host_path, st);
    return ok;
}

// The access list of the file that `fd` holds (O_PATH will do): its bytes,
// or empty where it has none or the file system keeps none. False on any
// other failure.
bool read_acl(int fd, std::string* acl) {
    const std::string path = proc_path(fd);
    acl->clear();
    for (;;) {
        const ssize_t size = getxattr(path.c_str(), ACL_ACCESS, nullptr, 0);
        if (size < 0) return errno == ENODATA || errno == ENOTSUP;
        acl->resize(static_cast<size_t>(size));
        const ssize_t n = getxattr(path.c_str(), ACL_ACCESS, acl->data(), acl->size());
        if (n >= 0) {
            acl->resize(static_cast<size_t>(n));
            return true;
        }
        if (errno != ERANGE) return false;  // ERANGE: it grew in between
    }
}

// Gives the open file `fd` the access list `acl` (empty: none). Sets *changed
// when it had another.
bool write_acl(int fd, const std::string& acl, bool* changed) {
    std::string now;
    if (!read_acl(fd, &now)) return false;
    if (now == acl) return true;
    *changed = true;
    if (acl.empty()) return fremovexattr(fd, ACL_ACCESS) == 0 || errno == ENODATA;
    return fsetxattr(fd, ACL_ACCESS, acl.data(), acl.size(), 0) == 0;
}

}  // namespace

namespace dosfs {

constexpr const char* HOST_NAME = "user.3dfxwrec.name";

std::string recorded_host_name(int fd) {
    char buf[NAME_MAX + 1];
    const ssize_t n = getxattr(proc_path(fd).c_str(), HOST_NAME, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string name_to_record(const char* dos_name, const std::string& listed) {
    const char* typed = strrchr(dos_name, '\\');
    typed = typed ? typed + 1 : (dos_name[0] && dos_name[1] == ':' ? dos_name + 2 : dos_name);
    return listed == typed ? std::string() : listed;
}

bool record_host_name(int fd, const std::string& name) {
    if (recorded_host_name(fd) == name) return false;
    if (name.empty()) return fremovexattr(fd, HOST_NAME) == 0;
    return fsetxattr(fd, HOST_NAME, name.data(), name.size(), 0) == 0;
}

}  // namespace dosfs

}  // namespace host

int16_t dos_keep_attrs(const char* from, const char* to) {
    namespace dosfs = host::dosfs;
    host::note_call(host::PlatformCall::disk_io);
    dosfs::Resolved old_file, new_file;
    if (!from || !dosfs::resolve(from, false, &old_file) || !S_ISREG(old_file.st.st_mode)) return 1;
    if (!host::may_give_owner(old_file.host, old_file.st)) return 1;
    if (!to) return 0;
    // The new file is the run's own: an entry of its own, never a link.
    if (!dosfs::resolve_entry(to, &new_file) || !new_file.exists || !S_ISREG(new_file.st.st_mode))
        return 1;
    dosfs::Fd old_fd(dosfs::open_resolved(old_file, O_PATH));
    std::string acl;
    if (old_fd.fd < 0 || !host::read_acl(old_fd.fd, &acl)) return 1;
    dosfs::Fd fd(dosfs::open_resolved(new_file, O_RDONLY | O_NONBLOCK));
    struct stat st;
    if (fd.fd < 0 || fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    const struct stat& want = old_file.st;
    bool changed = false;
    // The owner first: a change of owner clears the set-id bits that the
    // mode then gives back.
    if (st.st_uid != want.st_uid || st.st_gid != want.st_gid) {
        if (fchown(fd.fd, want.st_uid, want.st_gid) != 0) {
            host::refuse_owner(old_file.host, want);
            return 1;
        }
        changed = true;
    }
    if (!host::write_acl(fd.fd, acl, &changed)) return 1;
    // After the list: a mode sets the list's mask to its group bits, which
    // are the old file's mask already.
    if (fstat(fd.fd, &st) != 0) return 1;
    if ((st.st_mode & 07777) != (want.st_mode & 07777)) {
        if (fchmod(fd.fd, want.st_mode & 07777) != 0) return 1;
        changed = true;
    }
    const std::string listed = dosfs::listed_name(old_file.dir.fd, old_file.name);
    if (dosfs::record_host_name(fd.fd, dosfs::name_to_record(from, listed))) changed = true;
    return changed && fsync(fd.fd) != 0 ? 1 : 0;
}
