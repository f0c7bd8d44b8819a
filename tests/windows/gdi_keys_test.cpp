// The Windows window's keys as the BIOS of a US keyboard gives them: ASCII
// and scan code, extended keys as ASCII 0 with their scan code.
#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>

#include "keys.h"

using host::Keystroke;

namespace {

struct VirtualKeyCase {
    const char* name;
    unsigned vk;
    bool ctrl;
    uint8_t ascii, scan;
};

class GdiKeys : public ::testing::TestWithParam<VirtualKeyCase> {};

}  // namespace

TEST_P(GdiKeys, KeysThatTypeNoCharacterGiveTheBiosCodes) {
    const VirtualKeyCase& c = GetParam();
    Keystroke k{0xFF, 0xFF};
    ASSERT_TRUE(host::keystroke_for_virtual_key(c.vk, c.ctrl, &k));
    EXPECT_EQ(k.ascii, c.ascii);
    EXPECT_EQ(k.scan, c.scan);
}

// Windows gives the keypad's keys with Num Lock off as the arrows and the
// like, and the keypad's Enter as VK_RETURN.
INSTANTIATE_TEST_SUITE_P(
    Keys, GdiKeys,
    ::testing::Values(VirtualKeyCase{"Enter", VK_RETURN, false, 13, 0x1C},
                      VirtualKeyCase{"Esc", VK_ESCAPE, false, 27, 0x01},
                      VirtualKeyCase{"Backspace", VK_BACK, false, 8, 0x0E},
                      VirtualKeyCase{"CtrlBackspace", VK_BACK, true, 127, 0x0E},
                      VirtualKeyCase{"Tab", VK_TAB, false, 9, 0x0F},
                      VirtualKeyCase{"Up", VK_UP, false, 0, 0x48},
                      VirtualKeyCase{"Down", VK_DOWN, false, 0, 0x50},
                      VirtualKeyCase{"Left", VK_LEFT, false, 0, 0x4B},
                      VirtualKeyCase{"Right", VK_RIGHT, false, 0, 0x4D},
                      VirtualKeyCase{"Home", VK_HOME, false, 0, 0x47},
                      VirtualKeyCase{"End", VK_END, false, 0, 0x4F},
                      VirtualKeyCase{"PgUp", VK_PRIOR, false, 0, 0x49},
                      VirtualKeyCase{"PgDn", VK_NEXT, false, 0, 0x51},
                      VirtualKeyCase{"Ins", VK_INSERT, false, 0, 0x52},
                      VirtualKeyCase{"Del", VK_DELETE, false, 0, 0x53},
                      VirtualKeyCase{"F1", VK_F1, false, 0, 0x3B},
                      VirtualKeyCase{"F10", VK_F10, false, 0, 0x44},
                      VirtualKeyCase{"F11", VK_F11, false, 0, 0x85},
                      VirtualKeyCase{"F12", VK_F12, false, 0, 0x86}),
    [](const ::testing::TestParamInfo<VirtualKeyCase>& i) { return std::string(i.param.name); });

TEST(GdiKeysTyped, KeysThatTypeCharactersAreLeftToWmChar) {
    // Their presses would type them twice.
    Keystroke k;
    for (unsigned vk : {unsigned('A'), unsigned('1'), unsigned(VK_SPACE), unsigned(VK_OEM_5),
                        unsigned(VK_SHIFT), unsigned(VK_NUMPAD8)})
        EXPECT_FALSE(host::keystroke_for_virtual_key(vk, false, &k)) << vk;
}

TEST(GdiKeysTyped, TypedCharactersGiveTheirAsciiWithTheirScanCodes) {
    const struct {
        wchar_t ch;
        Keystroke want;
    } cases[] = {{L'a', {'a', 0x1E}},
                 {L'Z', {'Z', 0x2C}},
                 {L' ', {' ', 0x39}},
                 {L'\\', {'\\', 0x2B}},
                 {L'~', {'~', 0x29}}};
    for (const auto& c : cases) {
        Keystroke k{0xFF, 0xFF};
        ASSERT_TRUE(host::keystroke_for_typed(c.ch, &k)) << int(c.ch);
        EXPECT_EQ(k.ascii, c.want.ascii) << int(c.ch);
        EXPECT_EQ(k.scan, c.want.scan) << int(c.ch);
    }
}

TEST(GdiKeysTyped, ControlCharactersAndWhatAUsKeyboardCannotTypeAreLeftOut) {
    // Enter's, Backspace's and Tab's characters come as their keys; Ctrl+A
    // types 1; and no key of a US keyboard types é or €.
    Keystroke k;
    for (unsigned ch : {13u, 8u, 9u, 27u, 1u, 127u, 0xE9u, 0x20ACu})
        EXPECT_FALSE(host::keystroke_for_typed(ch, &k)) << ch;
}
