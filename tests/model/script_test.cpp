// Scripts: parsing, playing at their due times, snapshots, and the end of a
// run once the script is used up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "headless.h"
#include "machine_time.h"
#include "install_fixture.h"
#include "keyboard.h"
#include "machine_fixture.h"
#include "pc.h"
#include "png_file.h"
#include "run_control.h"
#include "script.h"
#include "speaker.h"

using host::ScriptAction;
using ScriptTest = MachineTest;

// Checks the script player at three levels. The frame and parser tests look at the actions, due
// times and error text made from script text, without playing it. The ScriptTest cases load a
// script through play_script and then move virtual time on by waits or platform calls, because due
// actions run as time passes them. The last group goes through run_until_stopped, which turns the
// host::RunAborted that ends a run into a value holding the exit code, the reason and the time.
TEST(ScriptFrames, AFrameIsASeventiethOfASecond) {
    EXPECT_EQ(host::script_frames_to_us(0), 0u);
    EXPECT_EQ(host::script_frames_to_us(1), 14286u);  // 14,285.7 rounded up
    EXPECT_EQ(host::script_frames_to_us(70), 1000000u);
    EXPECT_EQ(host::script_frames_to_us(700), 10000000u);
}

TEST(ScriptParse, EveryCommandWithItsDueTime) {
    const std::string text =
        "# a comment\n"
        "\n"
        "   wait 70\r\n"
        "key Enter\n"
        "  # indented comment\n"
        "type a B\n"
        "wait 35\n"
        "mouse 12 -3\n"
        "down left\n"
        "up right\n"
        "down middle\n"
        "snap shots/one.png\n"
        "key Ctrl+Backspace\n"
        "wait 1\n";
    host::Script s = script_from(text, "t.script");
    ASSERT_EQ(s.actions.size(), 10u);
    // The waits add up: 70 frames make 1 s, and 35 more make 105 frames, or 1.5 s.
    const uint64_t second = 1000000, later = 1500000;
    const struct {
        ScriptAction::Kind kind;
        uint64_t due;
        int line;
    } want[] = {
        {ScriptAction::Key, second, 4},      {ScriptAction::Key, second, 6},
        {ScriptAction::Key, second, 6},      {ScriptAction::Key, second, 6},
        {ScriptAction::MouseTo, later, 8},   {ScriptAction::ButtonDown, later, 9},
        {ScriptAction::ButtonUp, later, 10}, {ScriptAction::ButtonDown, later, 11},
        {ScriptAction::Snap, later, 12},     {ScriptAction::Key, later, 13},
    };
    for (size_t i = 0; i < s.actions.size(); ++i) {
        EXPECT_EQ(s.actions[i].kind, want[i].kind) << i;
        EXPECT_EQ(s.actions[i].due_us, want[i].due) << i;
        EXPECT_EQ(s.actions[i].line, want[i].line) << i;
    }
    EXPECT_EQ(s.actions[0].key.ascii, 13);
    EXPECT_EQ(s.actions[1].key.ascii, 'a');
    EXPECT_EQ(s.actions[2].key.ascii, ' ');
    EXPECT_EQ(s.actions[3].key.ascii, 'B');
    EXPECT_EQ(s.actions[4].x, 12);
    EXPECT_EQ(s.actions[4].y, -3);
    // Buttons are bits, not numbers in a row: left 1, right 2, middle 4.
    EXPECT_EQ(s.actions[5].button, 1);
    EXPECT_EQ(s.actions[6].button, 2);
    EXPECT_EQ(s.actions[7].button, 4);
    EXPECT_EQ(s.actions[8].file, "shots/one.png");
    EXPECT_EQ(s.actions[9].key.ascii, 127);
    // The closing "wait 1" has no action after it but still moves the end: 70 + 35 + 1 = 106
    // frames.
    EXPECT_EQ(s.end_us, host::script_frames_to_us(106));
}

// One space ends the command word. The second space, the backslash and the trailing spaces all
// belong to the text, so a parser that trimmed the line would fail here.
TEST(ScriptParse, TypeKeepsItsTextAsWritten) {
    host::Script s = script_from("type  C:\\Games  \n");
    std::string typed;
    for (const ScriptAction& a : s.actions) typed += char(a.key.ascii);
    EXPECT_EQ(typed, " C:\\Games  ");
}

// Covers missing, extra, malformed and out-of-range arguments, unknown names, and a control
// character in typed text. "Key a" and "up Left" show that case matters.
TEST(ScriptParse, BadLinesNameTheFileAndLine) {
    const char* bad[] = {
        "jump 3",      "wait",          "wait -1", "wait 2x",       "wait 99999999999",
        "key",         "key Enterr",    "key F13", "mouse 1",       "mouse a b",
        "mouse 1 2 3", "mouse 1 99999", "down",    "down sideways", "up Left",
        "snap",        "type",          "Key a",   "type \x01",
    };
    for (const char* line : bad) {
        host::Script s;
        std::string error;
        // The bad line is always the third, with good lines on both sides, so the error has to
        // carry the number of the failing line and not that of the first or last.
        std::string text = "# first\nwait 1\n" + std::string(line) + "\nkey a\n";
        EXPECT_FALSE(host::parse_script(text, "my.script", &s, &error)) << line;
        EXPECT_EQ(error.rfind("my.script:3: ", 0), 0u) << line << " -> " << error;
    }
}

// A good argument for each command of the table, and what its line must add:
// a command that the table lists must parse, and one with no example here
// fails the test until it has one.
struct CommandExample {
    const char* name;
    const char* argument;
    size_t actions;   // actions the line adds
    uint64_t frames;  // frames it waits
};
const CommandExample COMMAND_EXAMPLES[] = {
    {"wait", "3", 0, 3},      {"key", "Enter", 1, 0},   {"type", "ab c", 4, 0},
    {"mouse", "10 -2", 1, 0}, {"down", "middle", 1, 0}, {"up", "right", 1, 0},
    {"snap", "x.png", 1, 0},
};

TEST(ScriptTable, EveryCommandOfTheTableParses) {
    for (size_t i = 0; i < host::SCRIPT_COMMAND_COUNT; ++i) {
        const host::ScriptCommand& c = host::SCRIPT_COMMANDS[i];
        EXPECT_EQ(host::script_command(c.name), &c);
        const CommandExample* example = nullptr;
        for (const CommandExample& e : COMMAND_EXAMPLES)
            if (std::string(e.name) == c.name) example = &e;
        ASSERT_NE(example, nullptr) << "no example for \"" << c.name << "\"";
        host::Script s;
        std::string error;
        ASSERT_TRUE(host::parse_script(
            "wait 1\n" + std::string(c.name) + " " + example->argument + "\n", "t", &s, &error))
            << c.name << ": " << error;
        EXPECT_EQ(s.actions.size(), example->actions) << c.name;
        EXPECT_EQ(s.end_us, host::script_frames_to_us(1 + example->frames)) << c.name;
        for (const ScriptAction& a : s.actions) {
            EXPECT_EQ(a.line, 2) << c.name;
            EXPECT_EQ(a.due_us, host::script_frames_to_us(1)) << c.name;
        }
    }
    EXPECT_EQ(host::script_command("click"), nullptr);
}

// Every number argument takes the ends of its range and refuses one past
// them, with a message that names the range.
TEST(ScriptTable, NumbersStopAtTheLimitsOfTheTable) {
    int checked = 0;
    for (size_t i = 0; i < host::SCRIPT_COMMAND_COUNT; ++i) {
        const host::ScriptCommand& c = host::SCRIPT_COMMANDS[i];
        if (c.min == 0 && c.max == 0) continue;
        const int numbers = std::string(c.argument).find(' ') == std::string::npos ? 1 : 2;
        auto line = [&](long long v) {
            std::string l = c.name;
            for (int n = 0; n < numbers; ++n) l += " " + std::to_string(v);
            return l + "\n";
        };
        host::Script s;
        std::string error;
        EXPECT_TRUE(host::parse_script(line(c.min), "t", &s, &error)) << error;
        EXPECT_TRUE(host::parse_script(line(c.max), "t", &s, &error)) << error;
        const std::string range = std::to_string(c.min) + " to " + std::to_string(c.max);
        for (long long bad : {c.min - 1, c.max + 1}) {
            EXPECT_FALSE(host::parse_script(line(bad), "t", &s, &error)) << line(bad);
            EXPECT_NE(error.find(range), std::string::npos) << error;
        }
        ++checked;
    }
    EXPECT_GE(checked, 2);
}

// Bad lines, each with a piece of the message that must say why.
struct BadLine {
    const char* line;
    const char* says;
};
std::ostream& operator<<(std::ostream& os, const BadLine& b) { return os << '"' << b.line << '"'; }
class ScriptRefuses : public testing::TestWithParam<BadLine> {};

TEST_P(ScriptRefuses, ABadValueWithItsReason) {
    host::Script s;
    std::string error;
    EXPECT_FALSE(host::parse_script(std::string(GetParam().line) + "\n", "b.script", &s, &error));
    EXPECT_EQ(error.rfind("b.script:1: ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Values, ScriptRefuses,
    testing::Values(BadLine{"wait 6048001", "0 to 6048000"}, BadLine{"wait -1", "not \"-1\""},
                    BadLine{"wait 1.5", "number of frames"}, BadLine{"wait", "number of frames"},
                    BadLine{"key F13", "unknown key \"F13\""}, BadLine{"key", "unknown key"},
                    BadLine{"type", "the text to type"}, BadLine{"type \x01", "printable"},
                    BadLine{"mouse 1 32768", "-32768 to 32767"},
                    BadLine{"mouse -32769 0", "-32768 to 32767"},
                    BadLine{"mouse 1 2 3", "two whole numbers"},
                    BadLine{"mouse 1", "two whole numbers"},
                    BadLine{"down sideways", "\"down\" needs left, right or middle"},
                    BadLine{"up Left", "\"up\" needs left"}, BadLine{"snap", "PNG file"},
                    BadLine{"Wait 1", "unknown command \"Wait\""}));

TEST(ScriptParse, AMissingFileIsAnError) {
    host::Script s;
    std::string error;
    EXPECT_FALSE(host::load_script("/nonexistent/folder/x.script", &s, &error));
    EXPECT_NE(error.find("/nonexistent/folder/x.script"), std::string::npos) << error;
}

TEST_F(ScriptTest, ActionsRunWhenTimeReachesThem) {
    play_script("wait 10\nkey a\nmouse 100 50\ndown left\nwait 10\nup left\n");
    const uint64_t due1 = host::script_frames_to_us(10), due2 = host::script_frames_to_us(20);
    // One microsecond short of the due time nothing may have happened yet; the single microsecond
    // spent next brings the key, the move and the button press together.
    host::wait_until_us(due1 - 1);
    EXPECT_EQ(host::kb_count(), 0);
    EXPECT_EQ(host::mouse_state().buttons, 0);
    host::spend_us(1);
    EXPECT_EQ(host::kb_count(), 1);
    EXPECT_EQ(host::mouse_state().x, 100);
    EXPECT_EQ(host::mouse_state().y, 50);
    EXPECT_EQ(host::mouse_state().buttons, 1);
    host::wait_until_us(due2 + 5000);  // one jump over the next due time
    EXPECT_EQ(host::mouse_state().buttons, 0);
    // Playing an action costs no virtual time: the wait ends exactly where it was asked to.
    EXPECT_EQ(host::now_us(), due2 + 5000);
}

TEST_F(ScriptTest, ActionsRunAtTheirDueTimeWithinALongerWait) {
    // Both keys fall due during one delay: both arrive, in order.
    play_script("wait 1\nkey a\nwait 1\nkey b\n");
    delay_ms(100);  // both fall due during the delay
    EXPECT_EQ(kb_read(), 'a');
    EXPECT_EQ(kb_read(), 'b');
    // The keys were already in the buffer, so reading them adds nothing to the 100 ms of the
    // delay.
    EXPECT_EQ(host::now_us(), 100000u);
}

TEST_F(ScriptTest, TypingIntoAFullBufferWarns) {
    // Seventeen letters, two more than the 15 keys that the buffer holds. With no wait before them
    // they are due at time 0 and are played by the first microsecond spent, which is why stderr is
    // captured before it.
    play_script("type abcdefghijklmnopq\n");
    testing::internal::CaptureStderr();
    host::spend_us(1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(host::kb_count(), 15);
    EXPECT_NE(err.find("test.script:1:"), std::string::npos) << err;
    EXPECT_NE(err.find("full"), std::string::npos) << err;
}

TEST_F(ScriptTest, SnapWritesTheDisplayedPicture) {
    ScratchDir dir;
    play_script("wait 2\nsnap " + (dir / "shot.png") + "\n");
    std::vector<uint8_t> expected;
    // Taken before the snapshot falls due. Nothing draws in between, so the file must hold this
    // same picture.
    support::displayed_rgb(&expected);
    host::wait_until_us(host::script_frames_to_us(2));
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(support::read_png_rgb(dir / "shot.png", &rgb, &w, &h, &error)) << error;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 350);
    EXPECT_EQ(rgb, expected);
}

TEST_F(ScriptTest, ASnapshotThatCannotBeWrittenEndsTheRun) {
    play_script("wait 1\nkey a\nsnap /nonexistent/folder/shot.png\n");
    try {
        // The failed snapshot is thrown out of the wait that reached its due time, so control gets
        // to the next line only if the error was swallowed.
        host::wait_until_us(host::script_frames_to_us(5));
        FAIL() << "the run went on";
    } catch (const host::RunAborted& e) {
        EXPECT_EQ(e.exit_code, host::EXIT_SNAPSHOT_FAILED);
        EXPECT_NE(e.why.find("test.script:3:"), std::string::npos) << e.why;
        EXPECT_NE(e.why.find("/nonexistent/folder/shot.png"), std::string::npos) << e.why;
    }
}

TEST(PngFiles, RoundTrip) {
    ScratchDir dir;
    // Three rows of four pixels, three bytes each. The width differs from the height so that
    // swapping them shows.
    std::vector<uint8_t> img(3 * 4 * 3);
    // Multiplying by the odd number 21 gives 36 different bytes even after wrapping at 256 (index
    // 13 gives 273, stored as 17), so a misplaced channel, pixel or row changes the comparison.
    for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i * 21);
    std::string error;
    ASSERT_TRUE(support::write_png_rgb(dir / "x.png", img.data(), 4, 3, &error)) << error;
    std::vector<uint8_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(support::read_png_rgb(dir / "x.png", &back, &w, &h, &error)) << error;
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(back, img);
}

namespace {

// How a run ended. A code of 0 means that the program returned by itself; at_us is the virtual
// time at that moment.
struct Stopped {
    int code;
    std::string why;
    uint64_t at_us;
};

// Runs `program` under a script that ends the run, and reports how it ended.
template <typename Program>
Stopped run_until_stopped(const std::string& script, Program program) {
    play_script(script, true);
    try {
        program();
    } catch (const host::RunAborted& e) {
        // The clock is read after the throw and before anything else spends time, so it shows the
        // moment of the stop. Exceptions of other types pass through and fail the test.
        return {e.exit_code, e.why, host::now_us()};
    }
    return {0, "the program returned", host::now_us()};
}

}  // namespace

TEST_F(ScriptTest, WithoutInputTheRunEndsTwoSecondsAfterTheStart) {
    Stopped s = run_until_stopped("", [] {
        for (;;) kb_hit();
    });
    EXPECT_EQ(s.code, host::EXIT_SCRIPT_ENDED);
    // An empty script ends at time 0, so the whole run is grace. The polls move the time on, and
    // the reason must name the call that the program was making.
    EXPECT_EQ(s.at_us, host::SCRIPT_GRACE_US);
    EXPECT_NE(s.why.find("key test"), std::string::npos) << s.why;
    EXPECT_NE(s.why.find("2.000 s"), std::string::npos) << s.why;
}

TEST_F(ScriptTest, TheGraceStartsAfterTheLastCommand) {
    Stopped s = run_until_stopped("wait 70\nkey a\n", [] {
        kb_read();  // waits for the key at 1 s
        // 7 ms does not divide the 2 s of grace: after 285 delays 1.995 s have passed, and the
        // next would end at 2.002 s. The stop at exactly 3 s therefore has to come inside a delay,
        // not after it.
        for (;;) delay_ms(7);
    });
    EXPECT_EQ(s.code, host::EXIT_SCRIPT_ENDED);
    EXPECT_EQ(s.at_us, 3000000u);
    EXPECT_NE(s.why.find("test.script"), std::string::npos) << s.why;
    EXPECT_NE(s.why.find("delay"), std::string::npos) << s.why;
    EXPECT_NE(s.why.find("3.000 s"), std::string::npos) << s.why;
}

TEST_F(ScriptTest, ATrailingWaitCountsAsPartOfTheScript) {
    Stopped s = run_until_stopped("wait 140\n", [] {
        // No key ever comes, so the first read blocks until the run is stopped: 140 frames are 2
        // s, and the grace makes it 4 s.
        for (;;) kb_read();
    });
    EXPECT_EQ(s.code, host::EXIT_SCRIPT_ENDED);
    EXPECT_EQ(s.at_us, 4000000u);
    EXPECT_NE(s.why.find("key read"), std::string::npos) << s.why;
}

TEST_F(ScriptTest, AProgramThatFinishesInTimeIsNotStopped) {
    Stopped s = run_until_stopped("wait 10\nkey Esc\n", [] {
        while (kb_read() != 27) {
        }
        // Esc arrives after 10 frames, about 0.14 s. Another 1.5 s ends near 1.64 s, inside the
        // grace that runs to about 2.14 s.
        delay_ms(1500);
    });
    EXPECT_EQ(s.code, 0) << s.why;
}
