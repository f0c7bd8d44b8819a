#include "posix_shims.h"

#include <windows.h>
#include <string.h>

#include <string>

#include "utf8.h"

char* mkdtemp(char* pattern) {
    const size_t len = strlen(pattern);
    if (len < 6 || strcmp(pattern + len - 6, "XXXXXX") != 0) return nullptr;
    static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned seed = unsigned(GetTickCount64()) ^ unsigned(GetCurrentProcessId() << 16);
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (size_t i = len - 6; i < len; ++i) {
            seed = seed * 1103515245u + 12345u;
            pattern[i] = DIGITS[(seed >> 16) % 36];
        }
        if (CreateDirectoryW(wide_of(pattern).c_str(), nullptr)) return pattern;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
    }
    return nullptr;
}

char* realpath(const char* path, char* out) {
    std::wstring w = wide_of(path);
    wchar_t full[PATH_MAX];
    DWORD n = GetFullPathNameW(w.c_str(), PATH_MAX, full, nullptr);
    if (n == 0 || n >= PATH_MAX || GetFileAttributesW(full) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    // With / between the folders, as the launcher's own paths are written.
    for (DWORD i = 0; i < n; ++i)
        if (full[i] == L'\\') full[i] = L'/';
    int len = WideCharToMultiByte(CP_UTF8, 0, full, int(n), out, PATH_MAX - 1, nullptr, nullptr);
    if (len <= 0) return nullptr;
    out[len] = 0;
    return out;
}

int link(const char* from, const char* to) {
    return CreateHardLinkW(wide_of(to).c_str(), wide_of(from).c_str(), nullptr) ? 0 : -1;
}
