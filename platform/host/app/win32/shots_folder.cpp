// The pictures folder on Windows: the known folder FOLDERID_Pictures, plus
// /3dfxwrec, written with / between the folders as the launcher writes paths.
#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "shots_folder.h"
#include "utf8.h"

namespace host {

std::string default_shots_folder() {
    wchar_t* path = nullptr;
    std::wstring pictures;
    if (SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_DEFAULT, nullptr, &path) == S_OK)
        pictures = path;
    CoTaskMemFree(path);
    if (pictures.empty()) return "";  // the working directory
    for (wchar_t& c : pictures)
        if (c == L'\\') c = L'/';
    while (!pictures.empty() && pictures.back() == L'/') pictures.pop_back();
    return utf8_of(pictures) + "/3dfxwrec";
}

}  // namespace host
