// dos_rename, dos_remove and dos_commit_dir: the names checked, the test
// hooks asked, and each failure recorded with the errno it left; the change
// itself is the platform's (entry_changes.h).
#include <errno.h>

#include "dos_resolve.h"
#include "entry_changes.h"
#include "files.h"
#include "machine_time.h"

namespace {

// Records a failure of `op` (status not 0) with the errno it left.
int16_t noted(int16_t status, host::FileOp op, const char* name, const char* new_name = nullptr) {
    if (status != 0) host::dosfs::record_failure(op, name, errno, new_name);
    return status;
}

int16_t rename_file(const char* from, const char* to) {
    namespace dosfs = host::dosfs;
    if (!from || !to) return dosfs::refuse(EINVAL);
    if (!dosfs::fault_allows(host::FileOp::rename, from)) return 1;
    if (!dosfs::rename_allowed(from, to)) return 1;
    return dosfs::rename_entry(from, to);
}

int16_t remove_file(const char* name) {
    namespace dosfs = host::dosfs;
    if (!name) return dosfs::refuse(EINVAL);
    if (!dosfs::fault_allows(host::FileOp::remove, name)) return 1;
    if (!dosfs::remove_allowed(name)) return 1;
    return dosfs::remove_entry(name);
}

int16_t commit_dir(const char* name) {
    namespace dosfs = host::dosfs;
    if (!dosfs::fault_allows(host::FileOp::commit_dir, name)) return 1;
    if (!name) return dosfs::refuse(EINVAL);
    return dosfs::commit_entries(name);
}

}  // namespace

int16_t dos_rename(const char* from, const char* to) {
    return noted(rename_file(from, to), host::FileOp::rename, from, to);
}

int16_t dos_remove(const char* name) {
    return noted(remove_file(name), host::FileOp::remove, name);
}

int16_t dos_commit_dir(const char* name) {
    host::note_call(host::PlatformCall::disk_io);
    return noted(commit_dir(name), host::FileOp::commit_dir, name);
}
