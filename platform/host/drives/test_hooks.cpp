// The hooks through which tests watch the file services and make them fail,
// the launcher's look at a directory once it is locked, and the log of
// attribute queries. A hook's refusal fails the service with EIO, as a
// failing disk would.
#include <errno.h>

#include "dos_resolve.h"
#include "files.h"

namespace host {
namespace {

constexpr size_t ATTR_LOG_LIMIT = 1024;
std::vector<std::string> attr_log;
std::function<void(uint32_t)> write_hook;
uint32_t writes_since_hook = 0;
std::function<bool(uint32_t, const std::string&, const std::string&)> rename_hook;
uint32_t renames_since_hook = 0;
std::function<bool(uint32_t, const std::string&)> remove_hook;
uint32_t removes_since_hook = 0;
std::function<bool(uint32_t, FileOp, const std::string&)> fault_hook;
uint32_t changes_since_fault_hook = 0;
std::function<void(const std::string&)> name_checked_hook;
std::function<void(const std::string&)> lock_hook;
std::function<void(const std::string&)> linked_hook;
std::function<void(const std::string&)> open_hook;
RenameWay first_rename_way = RenameWay::no_replace;

}  // namespace

namespace dosfs {

void note_write() {
    if (write_hook) write_hook(++writes_since_hook);
}

// True when the hook let the change go ahead; else errno is EIO.
static bool allowed(bool yes) {
    if (!yes) errno = EIO;
    return yes;
}

bool fault_allows(FileOp op, const char* name) {
    return allowed(!fault_hook || fault_hook(++changes_since_fault_hook, op, name ? name : ""));
}

bool rename_allowed(const char* from, const char* to) {
    return allowed(!rename_hook || rename_hook(++renames_since_hook, from, to));
}

bool remove_allowed(const char* name) {
    return allowed(!remove_hook || remove_hook(++removes_since_hook, name));
}

void name_checked(const char* to) {
    if (name_checked_hook) name_checked_hook(to);
}

void lock_taken(const char* dir) {
    if (!lock_hook) return;
    // A hook that ends the run lets the directory go first.
    try {
        lock_hook(dir ? dir : "");
    } catch (...) {
        dos_unlock_dir();
        throw;
    }
}

void linked(const std::string& name) {
    if (linked_hook) linked_hook(name);
}

void about_to_open(const std::string& host) {
    if (open_hook) open_hook(host);
}

RenameWay forced_rename_way() { return first_rename_way; }

void log_attr_query(const char* name) {
    if (attr_log.size() < ATTR_LOG_LIMIT) attr_log.push_back(name ? name : "");
}

void reset_test_hooks() {
    attr_log.clear();
    files_set_write_hook(nullptr);
    files_set_rename_hook(nullptr);
    files_set_remove_hook(nullptr);
    files_set_fault_hook(nullptr);
    files_set_name_checked_hook(nullptr);
    files_set_lock_hook(nullptr);
    files_set_linked_hook(nullptr);
    files_set_open_hook(nullptr);
    first_rename_way = RenameWay::no_replace;
}

}  // namespace dosfs

// This is the live log, not a copy: later queries add to it and reset_test_hooks empties it.
const std::vector<std::string>& files_attr_queries() { return attr_log; }

void files_set_write_hook(std::function<void(uint32_t)> hook) {
    write_hook = std::move(hook);
    writes_since_hook = 0;
}

void files_set_rename_hook(
    std::function<bool(uint32_t, const std::string&, const std::string&)> hook) {
    rename_hook = std::move(hook);
    renames_since_hook = 0;
}

void files_set_remove_hook(std::function<bool(uint32_t, const std::string&)> hook) {
    remove_hook = std::move(hook);
    removes_since_hook = 0;
}

void files_set_fault_hook(std::function<bool(uint32_t, FileOp, const std::string&)> hook) {
    fault_hook = std::move(hook);
    changes_since_fault_hook = 0;
}

void files_set_name_checked_hook(std::function<void(const std::string&)> hook) {
    name_checked_hook = std::move(hook);
}

void files_set_lock_hook(std::function<void(const std::string&)> hook) {
    lock_hook = std::move(hook);
}

void files_set_linked_hook(std::function<void(const std::string&)> hook) {
    linked_hook = std::move(hook);
}

void files_set_open_hook(std::function<void(const std::string&)> hook) {
    open_hook = std::move(hook);
}

// Stays in force until the next call or reset_test_hooks.
void files_force_rename_way(RenameWay way) { first_rename_way = way; }

}  // namespace host
