// The drive letter and path editors, driven by keys as a user types them.
#include <gtest/gtest.h>
#include <string.h>

#include "ega.h"
#include "gui.h"
#include "pc.h"
#include "screen_layout.h"
#include "run_fixture.h"

using support::chars;
using support::keys;
using support::ScreenTest;

namespace {

class Editors : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        setcolour(9);
        clearpage();
        infobox(DIALOG_DRIVE_BOX, DIALOG_DRIVE_PROMPT);
        infobox(DIALOG_PATH_BOX, "");
    }
};

// ---------------------------------------------------------------- drive letter

struct DriveCase {
    // It becomes the last part of the test's name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    std::vector<std::string> keys;
    char expected;
};

class DriveLetter : public Editors, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(DriveLetter, TakesTheFirstLetterFromCToZ) {
    const DriveCase& c = GetParam();
    // The wait lets the editor start first; it would discard keys that were already in the buffer.
    play("wait 5\n" + keys(c.keys));
    char got = 0;
    ASSERT_TRUE(run([&] { got = get_drive_letter(); }));
    EXPECT_EQ(got, c.expected);
}

// The refused list has to end with an accepted letter, or the editor would never return. The
// extended keys in it are a trap: they arrive as 0 followed by a scan code, and that of F10 is
// 0x44, the character D, while Up gives H and PgUp gives I. Taking the second byte for a letter
// would end the editor too early.
INSTANTIATE_TEST_SUITE_P(
    Keys, DriveLetter,
    ::testing::Values(DriveCase{"lower", {"d"}, 'D'}, DriveCase{"upper", {"Q"}, 'Q'},
                      DriveCase{"z", {"z"}, 'Z'}, DriveCase{"c", {"c"}, 'C'},
                      DriveCase{"esc", {"Esc"}, 'C'},
                      DriveCase{"refused",
                                {"a", "b", "A", "B", "1", "9", "Enter", "Up", "F1", "F10", "PgUp",
                                 "Backspace", "\\", ":", "[", "~", "Space", "e"},
                                'E'}),
    [](const ::testing::TestParamInfo<DriveCase>& i) { return std::string(i.param.name); });

TEST_F(Editors, DriveEditorDiscardsKeysTypedBeforeItStarts) {
    // Both are letters the editor accepts, so either one left in the buffer would end it at once
    // with X or Y instead of G.
    host::kb_push('x', 0x2D);
    host::kb_push('y', 0x15);
    play("wait 5\nkey g\n");
    char got = 0;
    ASSERT_TRUE(run([&] { got = get_drive_letter(); }));
    EXPECT_EQ(got, 'G');
}

TEST_F(Editors, RefusedDriveKeysDrawNothingButTheBlinkingCursor) {
    support::Page before = page();
    play("wait 5\n" + keys({"a", "1", "Enter", "F10"}, 10) + "key h\n");
    ASSERT_TRUE(run([] { get_drive_letter(); }));
    support::Page after = page();
    for (int y = 0; y < support::H; ++y)
        for (int x = 0; x < support::W; ++x) {
            // The prompt's 19 characters start at 260 + 170 - 76 = 354 and end at 505, and the
            // cursor's cell begins at 508. Its line is the last row of the text cell, 106 + 7 =
            // 113.
            bool cursor_row = y == 113 && x >= 508 && x < 516;
            if (!cursor_row) {
                // ASSERT stops at the first wrong pixel, where EXPECT could report thousands.
                ASSERT_EQ(after[y * 640 + x], before[y * 640 + x]) << x << "," << y;
            }
        }
    EXPECT_TRUE(host::speaker_log().empty());
}

// ---------------------------------------------------------------- path

struct PathCase {
    const char* name;
    std::vector<std::string> keys;
    const char* expected;
};

// Vectors have no + of their own. The left list is taken by value, so shared lists such as BS are
// not changed when a case is built from them.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PathEditor : public Editors, public ::testing::WithParamInterface<PathCase> {
protected:
    // The old path is never empty by default, so an emptied path and an untouched one can be told
    // apart. No wait is needed before the keys, because this editor does not discard early input.
    std::string edit(const std::vector<std::string>& k, const char* old = "OLD\\PATH") {
        strcpy(path, old);
        play(keys(k, 2));
        EXPECT_TRUE(run([&] { get_path(path); }));
        return path;
    }
    char path[128];
};

TEST_P(PathEditor, StoresWhatTheRulesMakeOfTheKeys) {
    const PathCase& c = GetParam();
    EXPECT_EQ(edit(c.keys), c.expected);
}

const std::vector<std::string> ENTER = {"Enter"};
const std::vector<std::string> BS = {"Backspace"};

INSTANTIATE_TEST_SUITE_P(
    Rules, PathEditor,
    ::testing::Values(
        PathCase{"UpperCases", chars("games\\abc") + ENTER, "GAMES\\ABC"},
        PathCase{"TildeAndDigits", chars("progra~1\\quorva~1") + ENTER, "PROGRA~1\\QUORVA~1"},
        PathCase{"LeadingBackslashIgnored", chars("\\wreck") + ENTER, "WRECK"},
        PathCase{"DoubledBackslashIgnored", chars("a\\\\\\b") + ENTER, "A\\B"},
        PathCase{"NinthCharacterGetsABackslash", chars("ABCDEFGHI") + ENTER, "ABCDEFGH\\I"},
        PathCase{"BackspaceOverTheAutomaticBackslash",
                 chars("ABCDEFGHI") + BS + BS + chars("J") + ENTER, "ABCDEFGH\\J"},
        PathCase{"NoBackslashWhenOneIsWithinEight", chars("ABCDEFG\\H") + ENTER, "ABCDEFG\\H"},
        PathCase{"TrailingBackslashCut", chars("GAMES\\") + ENTER, "GAMES"},
        PathCase{"EnterAloneMakesItEmpty", ENTER, ""},
        PathCase{"BackspaceOnEmptyDoesNothing", BS + BS + chars("AB") + ENTER, "AB"},
        PathCase{"DeleteRemovesToo",
                 chars("ABC") + std::vector<std::string>{"Ctrl+Backspace"} + ENTER, "AB"},
        PathCase{"PunctuationSpaceAndExtendedKeysIgnored",
                 chars("GA.ME-S_ X") + std::vector<std::string>{"Left", "Del", "F1"} + ENTER,
                 "GAMESX"},
        // DOS would take a slash as a separator as well; the editor takes none.
        PathCase{"SlashIgnored", chars("/A/B/") + ENTER, "AB"},
        PathCase{"AcceptsColonToAt", chars(":;<=>?@") + ENTER, ":;<=>?@"},
        PathCase{"EscKeepsTheOldPath", chars("NEW\\DIR") + std::vector<std::string>{"Esc"},
                 "OLD\\PATH"},
        PathCase{"FullAt34", chars(std::string(40, 'A')) + ENTER,
                 "AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAA"},
        PathCase{"AutomaticBackslashReaches35",
                 chars("AAAAAAAA\\AAAAAAAA\\AAAAAA\\BBBBBBBBCD") + ENTER,
                 "AAAAAAAA\\AAAAAAAA\\AAAAAA\\BBBBBBBB\\C"},
        PathCase{"FullBufferStillTakesBackspace",
                 chars(std::string(36, 'A')) + BS + chars("B") + ENTER,
                 "AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAB"}),
    [](const ::testing::TestParamInfo<PathCase>& i) { return std::string(i.param.name); });

TEST_F(PathEditor, FullBufferBeepsAt500HzFor5ms) {
    // 31 letters and three automatic backslashes fill it; the 32nd is refused.
    EXPECT_EQ(edit(chars(std::string(32, 'A')) + ENTER).size(), 34u);
    const auto& log = host::speaker_log();
    // Each change of the speaker is one entry and 0 Hz is silence, so a single beep makes two.
    ASSERT_EQ(log.size(), 2u);  // one refused key: one beep
    EXPECT_EQ(log[0].hz, 500);
    EXPECT_EQ(log[1].hz, 0);
    EXPECT_EQ(log[1].t_us - log[0].t_us, 5000u);
}

TEST_F(PathEditor, IgnoredKeysMakeNoSound) {
    edit(chars(".-_ ") + std::vector<std::string>{"Left"} + ENTER);
    EXPECT_TRUE(host::speaker_log().empty());
}

TEST_F(PathEditor, ScreenShowsTheLabelAndTheBufferAsStored) {
    EXPECT_EQ(edit(chars("ABCDEFGHI") + BS + BS + chars("J") + ENTER), "ABCDEFGH\\J");
    scratch(9);
    infobox(DIALOG_PATH_BOX, "");
    setcolour(11);
    text(PATH_LABEL_X, PATH_Y, PATH_LABEL);
    text(310, 156, "ABCDEFGH\\J");
    back();
    // The cursor stays in the cell after the text, in whatever phase it was.
    auto diff = differences(261, 151, 599, 169);
    for (auto [x, y] : diff) EXPECT_TRUE(y == 163 && x >= 390 && x < 398) << x << "," << y;
}

TEST_F(PathEditor, KeysTypedBeforeItStartsAreItsFirstInput) {
    strcpy(path, "X");
    // The script is empty, so the two keys pushed below are the only input and the editor ends
    // only if it reads them.
    play("");
    host::kb_push('a', 0x1E);
    host::kb_push('\r', 0x1C);
    ASSERT_TRUE(run([&] { get_path(path); }));
    EXPECT_STREQ(path, "A");
}

}  // namespace
