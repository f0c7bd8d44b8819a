// Virtual-key codes to BIOS keystrokes, through the named-key table of the scripts.
#include "keys.h"

#include <windows.h>

namespace host {

namespace {

struct KeyName {
    unsigned vk;
    const char* name;
};

const KeyName NAMED[] = {
    {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"}, {VK_TAB, "Tab"},     {VK_UP, "Up"},
    {VK_DOWN, "Down"},    {VK_LEFT, "Left"},  {VK_RIGHT, "Right"}, {VK_PRIOR, "PgUp"},
    {VK_NEXT, "PgDn"},    {VK_HOME, "Home"},  {VK_END, "End"},     {VK_INSERT, "Ins"},
    {VK_DELETE, "Del"},   {VK_F1, "F1"},      {VK_F2, "F2"},       {VK_F3, "F3"},
    {VK_F4, "F4"},        {VK_F5, "F5"},      {VK_F6, "F6"},       {VK_F7, "F7"},
    {VK_F8, "F8"},        {VK_F9, "F9"},      {VK_F10, "F10"},     {VK_F11, "F11"},
    {VK_F12, "F12"},
};

}  // namespace

bool keystroke_for_virtual_key(unsigned vk, bool ctrl, Keystroke* out) {
    if (vk == VK_BACK) return key_by_name(ctrl ? "Ctrl+Backspace" : "Backspace", out);
    for (const KeyName& k : NAMED)
        if (k.vk == vk) return key_by_name(k.name, out);
    return false;
}

bool keystroke_for_typed(unsigned ch, Keystroke* out) {
    // Control characters (Enter's, Tab's, Backspace's) come as keys above.
    return ch >= 32 && ch < 127 && key_for_char(char(ch), out);
}

}  // namespace host
