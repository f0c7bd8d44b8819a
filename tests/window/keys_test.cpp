// Host keys as the BIOS of a US keyboard gives them: ASCII and scan code,
// extended keys as ASCII 0 with their scan code.
#include <gtest/gtest.h>

#include "keys.h"

using host::Keystroke;

namespace {

SDL_Keysym sym(SDL_Keycode code, Uint16 mod = KMOD_NONE) {
    SDL_Keysym k{};
    k.sym = code;
    k.mod = mod;
    return k;
}

}  // namespace

TEST(WindowKeys, KeysThatTypeNoCharacterGiveTheBiosCodes) {
    struct Case {
        SDL_Keycode code;
        Uint16 mod;
        uint8_t ascii, scan;
    };
    const Case cases[] = {
        {SDLK_RETURN, KMOD_NONE, 13, 0x1C},
        {SDLK_KP_ENTER, KMOD_NONE, 13, 0x1C},
        {SDLK_ESCAPE, KMOD_NONE, 27, 0x01},
        {SDLK_BACKSPACE, KMOD_NONE, 8, 0x0E},
        {SDLK_BACKSPACE, KMOD_LCTRL, 127, 0x0E},
        {SDLK_TAB, KMOD_NONE, 9, 0x0F},
        {SDLK_UP, KMOD_NONE, 0, 0x48},
        {SDLK_DOWN, KMOD_NONE, 0, 0x50},
        {SDLK_LEFT, KMOD_NONE, 0, 0x4B},
        {SDLK_RIGHT, KMOD_NONE, 0, 0x4D},
        {SDLK_HOME, KMOD_NONE, 0, 0x47},
        {SDLK_END, KMOD_NONE, 0, 0x4F},
        {SDLK_PAGEUP, KMOD_NONE, 0, 0x49},
        {SDLK_PAGEDOWN, KMOD_NONE, 0, 0x51},
        {SDLK_INSERT, KMOD_NONE, 0, 0x52},
        {SDLK_DELETE, KMOD_NONE, 0, 0x53},
        {SDLK_F1, KMOD_NONE, 0, 0x3B},
        {SDLK_F10, KMOD_NONE, 0, 0x44},
        {SDLK_F11, KMOD_NONE, 0, 0x85},
        {SDLK_F12, KMOD_NONE, 0, 0x86},
        // The keypad without Num Lock moves the cursor.
        {SDLK_KP_8, KMOD_NONE, 0, 0x48},
        {SDLK_KP_PERIOD, KMOD_NONE, 0, 0x53},
    };
    for (const Case& c : cases) {
        Keystroke k{0xFF, 0xFF};
        ASSERT_TRUE(host::keystroke_for_key(sym(c.code, c.mod), &k)) << SDL_GetKeyName(c.code);
        EXPECT_EQ(k.ascii, c.ascii) << SDL_GetKeyName(c.code);
        EXPECT_EQ(k.scan, c.scan) << SDL_GetKeyName(c.code);
    }
}

TEST(WindowKeys, KeysThatTypeCharactersAreLeftToTheText) {
    // Letters, digits, the space bar and the keypad with Num Lock type text;
    // taking their presses as well would type them twice.
    Keystroke k;
    for (SDL_Keycode code : {SDLK_a, SDLK_1, SDLK_SPACE, SDLK_BACKSLASH, SDLK_LSHIFT})
        EXPECT_FALSE(host::keystroke_for_key(sym(code), &k)) << SDL_GetKeyName(code);
    EXPECT_FALSE(host::keystroke_for_key(sym(SDLK_KP_8, KMOD_NUM), &k));
}

TEST(WindowKeys, TypedTextGivesItsAsciiCharactersWithTheirScanCodes) {
    std::vector<Keystroke> keys = host::keystrokes_for_text("aZ \\~");
    const Keystroke want[] = {{'a', 0x1E}, {'Z', 0x2C}, {' ', 0x39}, {'\\', 0x2B}, {'~', 0x29}};
    ASSERT_EQ(keys.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(keys[i].ascii, want[i].ascii) << i;
        EXPECT_EQ(keys[i].scan, want[i].scan) << i;
    }
}

TEST(WindowKeys, CharactersThatAUsKeyboardCannotTypeAreLeftOut) {
    // "é" and "€" in UTF-8 between two letters.
    std::vector<Keystroke> keys = host::keystrokes_for_text(
        "a\xC3\xA9"
        "b\xE2\x82\xAC");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].ascii, 'a');
    EXPECT_EQ(keys[1].ascii, 'b');
}
