// Keystrokes as a US keyboard gives them to the BIOS: an ASCII code and a scan
// code; an extended key (arrows, F1..F12, ...) has ASCII 0.
#pragma once
#include <stdint.h>
#include <string>

namespace host {

struct Keystroke {
    uint8_t ascii;
    uint8_t scan;
};

// The keystroke that types printable ASCII character c (32..126).
bool key_for_char(char c, Keystroke* out);

// A key by name: a single printable character, or one of Space, Enter, Esc,
// Backspace, Tab, Up, Down, Left, Right, PgUp, PgDn, Home, End, Ins, Del,
// F1..F12, Ctrl+Backspace, spelt as here.
bool key_by_name(const std::string& name, Keystroke* out);

// The names above as one line, for messages.
const char* key_names_list();

}  // namespace host
