// The entry point on Windows: the arguments come in UTF-16 and go on to the
// launcher's main (launcher.cpp, compiled as launcher_main) in UTF-8, which
// the drives take. The console writes UTF-8 too.
#include <windows.h>

#include <string>
#include <vector>

#include "utf8.h"

int launcher_main(int argc, char** argv);

int wmain(int argc, wchar_t** wargv) {
    SetConsoleOutputCP(CP_UTF8);
    // The scratch folders (the demo's copy, the installer's) go where the
    // launcher's portable code looks, TMPDIR: the user's temporary folder.
    wchar_t tmp[MAX_PATH + 1];
    if (!_wgetenv(L"TMPDIR")) {
        DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
        if (n > 1 && n <= MAX_PATH) {
            tmp[n - 1] = 0;  // without its final backslash
            _wputenv_s(L"TMPDIR", tmp);
        }
    }
    // ~ in a folder (--drive C=~/dos, the settings) is the user's profile.
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    if (!_wgetenv(L"HOME") && profile) _wputenv_s(L"HOME", profile);
    static std::vector<std::string> args;
    static std::vector<char*> argv;
    for (int i = 0; i < argc; ++i) args.push_back(utf8_of(wargv[i]));
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    return launcher_main(argc, argv.data());
}
