// Whether the tests run under Wine, which differs from Windows in a few
// places that the tests skip there (each says which).
#pragma once
#include <windows.h>

inline bool under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
