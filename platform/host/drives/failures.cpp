// The record of the last failure of a file service (files_last_failure), so
// that whoever reports it names the cause that the host gave, not a guess
// made later from what is on the disk.
#include <errno.h>

#include "dos_resolve.h"

namespace host {
namespace {

FileFailure last_failure;
bool failure_recorded = false;

}  // namespace

const char* file_op_name(FileOp op) {
    switch (op) {
        case FileOp::create: return "create";
        case FileOp::write: return "write";
        case FileOp::commit: return "commit";
        case FileOp::rename: return "rename";
        case FileOp::remove: return "remove";
        case FileOp::commit_dir: return "directory commit";
        case FileOp::open: return "open";
        case FileOp::read: return "read";
    }
    return "?";
}

const FileFailure* files_last_failure() { return failure_recorded ? &last_failure : nullptr; }

namespace dosfs {

void record_failure(FileOp op, const char* name, int error, const char* new_name) {
    last_failure.op = op;
    last_failure.dos_name = name ? name : "";
    last_failure.new_name = new_name ? new_name : "";
    last_failure.host_error = error;
    failure_recorded = true;
}

void forget_failure() {
    failure_recorded = false;
    last_failure = FileFailure{};
}

}  // namespace dosfs
}  // namespace host
