// The launcher's file and folder on Windows: the module's own file name, in UTF-8.
#include <windows.h>

#include <string>

#include "launcher_folder.h"
#include "utf8.h"
#include "text.h"

namespace host {

std::string launcher_file() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) return "";
        if (n < path.size()) {
            path.resize(n);
            return utf8_of(path);
        }
        path.resize(path.size() * 2);  // a long path: ask again with more room
    }
}

std::string launcher_folder() { return folder_of(launcher_file(), ""); }

}  // namespace host
