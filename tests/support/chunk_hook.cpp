/*
 * Reports each chunk written to the copy's new files: the fault hook checks the file name and sets
 * chunk_pending, then the write hook counts the chunk and calls the test's hook.
 */
#include "chunk_hook.h"

#include <string>

#include "dos_fs.h"

namespace {

std::function<void(uint32_t)> chunk_hook;
uint32_t chunks = 0;
bool chunk_pending = false;  // the write under way goes into one of the copy's new files

}  // namespace

void set_chunk_hook(std::function<void(uint32_t)> hook) {
    chunk_hook = std::move(hook);
    chunks = 0;
    chunk_pending = false;
    if (!chunk_hook) {
        host::files_set_fault_hook(nullptr);
        host::files_set_write_hook(nullptr);
        return;
    }
    host::files_set_fault_hook([](uint32_t, host::FileOp op, const std::string& name) {
        if (op == host::FileOp::write) chunk_pending = name.find("WRNEW") != std::string::npos;
        return true;
    });
    host::files_set_write_hook([](uint32_t) {
        if (chunk_pending && chunk_hook) chunk_hook(++chunks);
        // Cleared after each write, so a chunk is counted only once.
        chunk_pending = false;
    });
}
