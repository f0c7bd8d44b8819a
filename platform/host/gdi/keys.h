// The host's keys as a US keyboard gives them to the BIOS. Characters come
// from WM_CHAR (what the host's layout types); the keys that type no
// character come from WM_KEYDOWN, by virtual-key code. Windows itself gives
// the keypad's arrows and the like with Num Lock off.
#pragma once
#include "key_names.h"

namespace host {

// The keystroke of a key press that types no character (Enter, Esc, arrows,
// F1..F12, ...). False for keys that type a character or mean nothing to the BIOS.
bool keystroke_for_virtual_key(unsigned vk, bool ctrl, Keystroke* out);

// The keystroke of a typed character (one UTF-16 unit): printable ASCII only;
// the others have no key on a US keyboard.
bool keystroke_for_typed(unsigned ch, Keystroke* out);

}  // namespace host
