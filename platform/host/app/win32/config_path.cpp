// Where the remembered settings are kept on Windows: the user's roaming
// application data, %APPDATA%\3dfxwrec\3dfxwrec.conf. Written with / between
// the folders, which Windows takes as \, so that the launcher finds the
// file's folder (the base of its relative drive folders) as on Linux.
#include <windows.h>

#include <string>

#include "config_file.h"
#include "utf8.h"

namespace host {

std::string default_config_path() {
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    std::wstring base = appdata && *appdata ? appdata : L".";
    for (wchar_t& c : base)
        if (c == L'\\') c = L'/';
    return utf8_of(base) + "/3dfxwrec/3dfxwrec.conf";
}

}  // namespace host
