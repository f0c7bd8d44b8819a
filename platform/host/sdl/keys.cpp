// SDL keys to BIOS keystrokes, through the named-key table of the scripts.
#include "keys.h"

namespace host {

namespace {

struct KeyName {
    SDL_Keycode code;
    const char* name;
};

const KeyName NAMED[] = {
    {SDLK_RETURN, "Enter"}, {SDLK_KP_ENTER, "Enter"}, {SDLK_ESCAPE, "Esc"}, {SDLK_TAB, "Tab"},
    {SDLK_UP, "Up"},        {SDLK_DOWN, "Down"},      {SDLK_LEFT, "Left"},  {SDLK_RIGHT, "Right"},
    {SDLK_PAGEUP, "PgUp"},  {SDLK_PAGEDOWN, "PgDn"},  {SDLK_HOME, "Home"},  {SDLK_END, "End"},
    {SDLK_INSERT, "Ins"},   {SDLK_DELETE, "Del"},     {SDLK_F1, "F1"},      {SDLK_F2, "F2"},
    {SDLK_F3, "F3"},        {SDLK_F4, "F4"},          {SDLK_F5, "F5"},      {SDLK_F6, "F6"},
    {SDLK_F7, "F7"},        {SDLK_F8, "F8"},          {SDLK_F9, "F9"},      {SDLK_F10, "F10"},
    {SDLK_F11, "F11"},      {SDLK_F12, "F12"},
};

// The keypad's other meanings, with Num Lock off.
const KeyName KEYPAD[] = {
    {SDLK_KP_8, "Up"},   {SDLK_KP_2, "Down"},     {SDLK_KP_4, "Left"}, {SDLK_KP_6, "Right"},
    {SDLK_KP_9, "PgUp"}, {SDLK_KP_3, "PgDn"},     {SDLK_KP_7, "Home"}, {SDLK_KP_1, "End"},
    {SDLK_KP_0, "Ins"},  {SDLK_KP_PERIOD, "Del"},
};

}  // namespace

bool keystroke_for_key(const SDL_Keysym& key, Keystroke* out) {
    if (key.sym == SDLK_BACKSPACE)
        return key_by_name(key.mod & KMOD_CTRL ? "Ctrl+Backspace" : "Backspace", out);
    for (const KeyName& k : NAMED)
        if (k.code == key.sym) return key_by_name(k.name, out);
    if (!(key.mod & KMOD_NUM))
        for (const KeyName& k : KEYPAD)
            if (k.code == key.sym) return key_by_name(k.name, out);
    return false;
}

std::vector<Keystroke> keystrokes_for_text(const char* utf8) {
    std::vector<Keystroke> keys;
    for (const char* p = utf8; *p; ++p) {
        Keystroke k;
        // Bytes of multi-byte characters are 0x80 and above: no key of ours.
        if (key_for_char(*p, &k)) keys.push_back(k);
    }
    return keys;
}

}  // namespace host
