// resource_probe EXE: prints what Windows itself reads of a program's
// resources, one "name=value" line each, for package_test.sh to check:
//   version=A.B.C.D product=A.B.C.D   the fixed version block (VS_FIXEDFILEINFO)
//   filetype=1                         VFT_APP
//   translation=0409 04b0              the language and code page of the strings
//   string.NAME=TEXT                   each string of that translation (UTF-8)
//   icon=W                             each image of the first icon group that
//                                      CreateIconFromResourceEx takes, by its width
//   manifest=TEXT                      the manifest (resource 1 of type 24), one line
// Exits 1 with a line on standard error when a part cannot be read.
#include <windows.h>
#include <stdio.h>

#include <string>

namespace {

std::string utf8(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

int fail(const char* what) {
    fprintf(stderr, "resource_probe: %s (error %lu)\n", what, GetLastError());
    return 1;
}

BOOL CALLBACK first_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
    *reinterpret_cast<LPWSTR*>(found) = name;
    return FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    if (size == 0) return fail("no version information");
    std::string block(size, '\0');
    if (!GetFileVersionInfoW(argv[1], 0, size, block.data())) return fail("unreadable version");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) ||
        len < sizeof *fixed || fixed->dwSignature != 0xFEEF04BD)
        return fail("no fixed version block");
    printf("version=%lu.%lu.%lu.%lu product=%lu.%lu.%lu.%lu\n", HIWORD(fixed->dwFileVersionMS),
           LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
           LOWORD(fixed->dwFileVersionLS), HIWORD(fixed->dwProductVersionMS),
           LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
           LOWORD(fixed->dwProductVersionLS));
    printf("filetype=%lu\n", fixed->dwFileType);
    WORD* translation = nullptr;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &len) ||
        len < 4)
        return fail("no translation");
    printf("translation=%04x %04x\n", translation[0], translation[1]);
    for (const wchar_t* name :
         {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
          L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        wchar_t path[128];
        swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0], translation[1],
                 name);
        wchar_t* text = nullptr;
        if (VerQueryValueW(block.data(), path, reinterpret_cast<void**>(&text), &len) && len)
            printf("string.%s=%s\n", utf8(name).c_str(), utf8(text).c_str());
    }

    HMODULE exe = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!exe) return fail("cannot load the program as data");
    LPWSTR group = nullptr;
    EnumResourceNamesW(exe, RT_GROUP_ICON, first_name, reinterpret_cast<LONG_PTR>(&group));
    HRSRC found = group ? FindResourceW(exe, group, RT_GROUP_ICON) : nullptr;
    if (!found) return fail("no icon group");
    // The group: a header of 3 words, then 14-byte entries whose last word is
    // the RT_ICON resource of that image.
    const BYTE* dir = static_cast<const BYTE*>(LockResource(LoadResource(exe, found)));
    const WORD count = *reinterpret_cast<const WORD*>(dir + 4);
    for (WORD i = 0; i < count; ++i) {
        const BYTE* entry = dir + 6 + 14 * i;
        const WORD id = *reinterpret_cast<const WORD*>(entry + 12);
        HRSRC image = FindResourceW(exe, MAKEINTRESOURCEW(id), RT_ICON);
        if (!image) return fail("an icon group's image is missing");
        const int side = entry[0] ? entry[0] : 256;
        HICON icon = CreateIconFromResourceEx(
            static_cast<PBYTE>(LockResource(LoadResource(exe, image))), SizeofResource(exe, image),
            TRUE, 0x00030000, side, side, LR_DEFAULTCOLOR);
        if (!icon) return fail("Windows cannot make an icon of an image");
        ICONINFO info{};
        BITMAP bitmap{};
        if (!GetIconInfo(icon, &info) || !GetObjectW(info.hbmColor, sizeof bitmap, &bitmap))
            return fail("an icon without a colour bitmap");
        printf("icon=%ld\n", bitmap.bmWidth);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    HRSRC manifest = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (!manifest) return fail("no manifest");
    std::string text(static_cast<const char*>(LockResource(LoadResource(exe, manifest))),
                     SizeofResource(exe, manifest));
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    printf("manifest=%s\n", text.c_str());
    return 0;
}
