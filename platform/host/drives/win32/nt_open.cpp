// Opening one entry beneath a held directory handle, reading a directory
// through its handle, and the names in UTF-8 and UTF-16.
#include <winternl.h>
#include <stdio.h>

#include "win32_drives.h"

namespace host::win32fs {
namespace {

constexpr ULONG SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// How long a file that another program holds is waited for.
constexpr int SHARING_TRIES = 20;
constexpr DWORD SHARING_PAUSE_MS = 100;

std::wstring final_path(HANDLE h) {
    std::wstring path(512, L'\0');
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(h, path.data(), DWORD(path.size()), 0);
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n + 1);
    }
}

// Whether the opened entry is where its name puts it: the name beneath the
// directory (the directory itself for no name). Under Wine a host link is no reparse point, but it is followed
// here, and the system's own path of what was opened shows where it led.
bool where_named(HANDLE dir, const std::wstring& name, HANDLE h) {
    std::wstring expected = final_path(dir);
    std::wstring actual = final_path(h);
    if (expected.empty() || actual.empty()) return true;  // nothing to compare
    if (!name.empty()) {
        if (expected.back() != L'\\') expected += L'\\';
        expected += name;
    }
    return CompareStringOrdinal(expected.data(), int(expected.size()), actual.data(),
                                int(actual.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring wide(const std::string& s) {
    if (s.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string utf8(const wchar_t* s, size_t len) {
    if (len == 0) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, s, int(len), nullptr, 0, nullptr, nullptr);
    std::string u(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s, int(len), u.data(), n, nullptr, nullptr);
    return u;
}

std::string utf8(const std::wstring& s) { return utf8(s.data(), s.size()); }

HANDLE duplicate(HANDLE h) {
    HANDLE out = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &out, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return INVALID_HANDLE_VALUE;
    return out;
}

DWORD open_beneath(HANDLE dir, const std::string& name, ACCESS_MASK access, ULONG disposition,
                   ULONG options, ULONG attributes, const std::string& host_path, Handle* out) {
    std::wstring w = wide(name);
    UNICODE_STRING us;
    us.Buffer = w.data();
    us.Length = USHORT(w.size() * sizeof(wchar_t));
    us.MaximumLength = us.Length;
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, dir, nullptr);
    // Directories are shared whole; a file is read beside others, but written alone.
    const ULONG share =
        (options & FILE_DIRECTORY_FILE) ? SHARE_ALL : FILE_SHARE_READ | FILE_SHARE_DELETE;
    for (int attempt = 1;; ++attempt) {
        IO_STATUS_BLOCK io;
        HANDLE h = INVALID_HANDLE_VALUE;
        NTSTATUS st = NtCreateFile(&h, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &oa, &io,
                                   nullptr, attributes, share, disposition,
                                   options | FILE_SYNCHRONOUS_IO_NONALERT |
                                       FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT,
                                   nullptr, 0);
        if (st == 0) {
            *out = Handle(h);
            // A reparse point (a link, a junction) leads outside what was
            // resolved: refused, unless it is being made anew.
            FILE_ATTRIBUTE_TAG_INFO tag;
            if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
                (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                out->reset();
                return ERROR_CANT_ACCESS_FILE;
            }
            if (!where_named(dir, w, h)) {
                out->reset();
                return ERROR_CANT_ACCESS_FILE;
            }
            return 0;
        }
        DWORD error = RtlNtStatusToDosError(st);
        if (error != ERROR_SHARING_VIOLATION) return error;
        if (attempt == SHARING_TRIES) {
            fprintf(stderr,
                    "3dfxwrec: %s is in use by another program, which keeps it from being "
                    "read or changed; close that program and run again.\n",
                    host_path.c_str());
            return error;
        }
        Sleep(SHARING_PAUSE_MS);
    }
}

bool list_dir(HANDLE dir, std::vector<DirEntry>* out) {
    out->clear();
    alignas(8) static unsigned char buf[64 * 1024];
    FILE_INFO_BY_HANDLE_CLASS cls = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(dir, cls, buf, sizeof buf))
            return GetLastError() == ERROR_NO_MORE_FILES;
        cls = FileIdBothDirectoryInfo;
        for (size_t at = 0;;) {
            const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buf + at);
            std::string name = utf8(e->FileName, e->FileNameLength / sizeof(wchar_t));
            if (name != "." && name != "..") out->push_back({name, e->FileAttributes});
            if (e->NextEntryOffset == 0) break;
            at += e->NextEntryOffset;
        }
    }
}

bool file_id(HANDLE h, FileId* out) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    out->volume = info.dwVolumeSerialNumber;
    out->index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    out->links = info.nNumberOfLinks;
    return true;
}

}  // namespace host::win32fs
