// The host's keys as a US keyboard gives them to the BIOS. Characters come
// from SDL's text input (what the host's layout types); the keys that type no
// character come from key presses.
#pragma once
#include <SDL.h>

#include <vector>

#include "key_names.h"

namespace host {

// The keystroke of a key press that types no character (Enter, Esc, arrows,
// F1..F12, ...). False for keys that type a character or mean nothing to the BIOS.
bool keystroke_for_key(const SDL_Keysym& key, Keystroke* out);

// The keystrokes of typed text (UTF-8): its printable ASCII characters; the
// others have no key on a US keyboard and are left out.
std::vector<Keystroke> keystrokes_for_text(const char* utf8);

}  // namespace host
