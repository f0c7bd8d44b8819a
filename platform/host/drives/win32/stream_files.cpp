// The Windows files behind the streams (stream_files.h). A write stream's
// handle has DELETE access: a file left unfinished is marked to go through
// that handle, wherever it has been moved since.
#include <errno.h>

#include <string>

#include "dos_resolve.h"
#include "files.h"
#include "stream_files.h"
#include "win32_drives.h"

namespace host::dosfs {
namespace {

using win32fs::Handle;

Handle files[MAX_STREAMS];
// The write streams' handles, for the console handler's thread, which marks
// them to go when the run cannot be unwound (run_control).
volatile HANDLE written[MAX_STREAMS];

constexpr ACCESS_MASK WRITE_ACCESS = GENERIC_WRITE | DELETE;

// Fails with errno for Windows error `error`.
bool refuse_win32(DWORD error) { return refuse(win32fs::errno_of(error)); }

bool start_file(int slot, Handle* h, bool writing, const win32fs::Resolved& r) {
    files[slot] = std::move(*h);
    if (writing) {
        win32fs::hold_parent(r);
        written[slot] = files[slot].h;
    }
    return true;
}

}  // namespace

bool open_stream_file(int slot, const char* name, bool writing) {
    win32fs::Resolved r;
    if (!win32fs::resolve(name, writing, &r)) return false;
    if (r.exists && !r.is_file()) return refuse(r.is_dir() ? EISDIR : EPERM);
    Handle h;
    DWORD error;
    if (writing) {
        // DOS refuses to empty a read-only file, whoever runs it.
        if (r.exists && (r.attributes & FILE_ATTRIBUTE_READONLY)) return refuse(EACCES);
        // Emptying keeps the file's hidden and system attributes; Windows
        // refuses the open unless they are asked for.
        const ULONG keep = r.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        error = win32fs::open_resolved(r, WRITE_ACCESS, FILE_OVERWRITE_IF, FILE_NON_DIRECTORY_FILE,
                                       &h, keep ? keep : FILE_ATTRIBUTE_NORMAL);
    } else {
        error = win32fs::open_resolved(r, GENERIC_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE, &h);
    }
    if (error != 0) return refuse_win32(error);
    return start_file(slot, &h, writing, r);
}

bool create_stream_file(int slot, const char* name, int16_t* status) {
    win32fs::Resolved r;
    if (!win32fs::resolve(name, true, &r)) return false;
    if (r.exists) {
        *status = DOS_NAME_TAKEN;
        return refuse(EEXIST);
    }
    // FILE_CREATE never opens what is there: a name that appeared meanwhile
    // is reported taken.
    Handle h;
    const DWORD error = win32fs::open_resolved(r, WRITE_ACCESS, FILE_CREATE,
                                               FILE_NON_DIRECTORY_FILE, &h, FILE_ATTRIBUTE_NORMAL);
    if (error != 0) {
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) *status = DOS_NAME_TAKEN;
        return refuse_win32(error);
    }
    return start_file(slot, &h, true, r);
}

size_t write_stream_file(int slot, const unsigned char* p, size_t n) {
    size_t done = 0;
    while (done < n) {
        DWORD wrote = 0;
        const DWORD chunk = DWORD(n - done > (1u << 30) ? (1u << 30) : n - done);
        if (!WriteFile(files[slot].h, p + done, chunk, &wrote, nullptr)) {
            errno = win32fs::errno_of(GetLastError());
            break;
        }
        if (wrote == 0) {
            errno = ENOSPC;  // taken short without a word
            break;
        }
        done += wrote;
    }
    return done;
}

long read_stream_file(int slot, unsigned char* p, size_t n) {
    DWORD got = 0;
    const DWORD want = DWORD(n > (1u << 30) ? (1u << 30) : n);
    if (!ReadFile(files[slot].h, p, want, &got, nullptr)) {
        errno = win32fs::errno_of(GetLastError());
        return -1;
    }
    return long(got);
}

bool seek_stream_file(int slot, uint32_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(files[slot].h, to, nullptr, FILE_BEGIN) || refuse_win32(GetLastError());
}

bool commit_stream_file(int slot) {
    return FlushFileBuffers(files[slot].h) || refuse_win32(GetLastError());
}

void stop_guarding(int slot) { written[slot] = nullptr; }

bool close_stream_file(int slot, bool remove) {
    if (remove) win32fs::delete_on_close(files[slot].h);
    const bool ok = CloseHandle(files[slot].h) || refuse_win32(GetLastError());
    files[slot].h = INVALID_HANDLE_VALUE;
    return ok;
}

// From the console handler's thread while the program's thread is stuck: the
// files go as their handles close, which the end of the process does.
int unlink_written_streams_now() {
    int removed = 0;
    for (int i = 0; i < MAX_STREAMS; ++i)
        if (written[i] && win32fs::delete_on_close(written[i])) ++removed;
    return removed;
}

}  // namespace host::dosfs
