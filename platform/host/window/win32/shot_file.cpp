// A screenshot's file on Windows: CREATE_NEW, which takes no name that is
// there, a link or a junction included.
#include <windows.h>

#include <string>

#include "shot_file.h"
#include "error_text.h"
#include "utf8.h"

namespace host {

namespace {

bool is_folder(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool make_folders(const std::string& folder, std::string* why) {
    const std::wstring wide = wide_of(folder.c_str());
    // Each folder on the way, from the first below a drive or share's root.
    for (size_t at = wide.find_first_of(L"/\\", 1);; at = wide.find_first_of(L"/\\", at + 1)) {
        std::wstring part = wide.substr(0, at);
        if (!part.empty() && part.back() != L':' && !is_folder(part) &&
            !CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            *why = utf8_of(part) + ": " + error_text(GetLastError());
            return false;
        }
        if (at == std::wstring::npos) break;
    }
    if (!is_folder(wide)) {
        *why = folder + " is not a folder";
        return false;
    }
    return true;
}

bool write_new_file(const std::string& path, const uint8_t* data, size_t bytes, bool* taken,
                    std::string* why) {
    *taken = false;
    const std::wstring wide = wide_of(path.c_str());
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        *taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        *why = path + ": " + error_text(error);
        return false;
    }
    bool written = true;
    DWORD error = 0;
    while (written && bytes > 0) {
        DWORD chunk = bytes > 0x40000000 ? 0x40000000 : DWORD(bytes), done = 0;
        written = WriteFile(h, data, chunk, &done, nullptr) && done > 0;
        if (!written) error = GetLastError();
        data += done;
        bytes -= done;
    }
    if (!CloseHandle(h) && written) {
        written = false;
        error = GetLastError();
    }
    if (!written) {
        DeleteFileW(wide.c_str());
        *why = path + ": " + error_text(error);
    }
    return written;
}

std::string working_directory() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring cwd(n, L'\0');
    n = GetCurrentDirectoryW(n, cwd.data());
    if (n == 0) return ".";
    cwd.resize(n);
    for (wchar_t& c : cwd)
        if (c == L'\\') c = L'/';
    return utf8_of(cwd);
}

}  // namespace host
