// Windows's own sentence for an error code, for the messages.
#pragma once
#include <windows.h>

#include <string>

#include "utf8.h"

// The system's words for `error` (GetLastError's), without the line end and
// the full stop, so that a message can go on after them.
inline std::string error_text(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string s = text ? utf8_of(text) : "error " + std::to_string(error);
    LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
    return s;
}
