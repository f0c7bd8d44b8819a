// The record of the last failure of a file service (files_last_failure), so
// that whoever reports it names the cause that the host gave, not a guess
// made later from what is on the disk; and of the last owner that
// dos_keep_attrs could not give (files_keep_refusal).
#include <errno.h>

#include "dos_resolve.h"

namespace host {
namespace {

FileFailure last_failure;
bool failure_recorded = false;
KeepRefusal last_refusal;

// While a directory lock is held (a copy and its undo), a failed change is
// the cause: a name found taken after it is the undo asking whether a placing
// was cut off (install.cpp), not why the copy failed.
bool locked = false;
bool change_failed_while_locked = false;

bool is_change(FileOp op) { return op != FileOp::open && op != FileOp::read; }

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

const KeepRefusal& files_keep_refusal() { return last_refusal; }

namespace dosfs {

void record_failure(FileOp op, const char* name, int error, const char* new_name) {
    const bool taken = error == EEXIST && (op == FileOp::rename || op == FileOp::create);
    if (locked && taken && change_failed_while_locked) return;
    if (locked && is_change(op) && !taken) change_failed_while_locked = true;
    last_failure.op = op;
    last_failure.dos_name = name ? name : "";
    last_failure.new_name = new_name ? new_name : "";
    last_failure.host_error = error;
    failure_recorded = true;
}

void note_lock(bool held) {
    locked = held;
    change_failed_while_locked = false;
}

void forget_failure() {
    failure_recorded = false;
    last_failure = FileFailure{};
}

void record_keep_refusal(const KeepRefusal& why) { last_refusal = why; }

void forget_keep_refusal() { last_refusal = {}; }

}  // namespace dosfs
}  // namespace host
