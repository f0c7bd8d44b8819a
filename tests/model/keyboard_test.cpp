// The BIOS type-ahead buffer as DOS reads it, and the key name table.
#include <gtest/gtest.h>

#include "headless.h"
#include "machine_time.h"
#include "key_names.h"
#include "keyboard.h"
#include "machine_fixture.h"
#include "pc.h"
#include "run_control.h"

using KeyboardTest = MachineTest;

// Keystrokes go in on the host side through kb_push and come out through the program's kb_read and
// kb_hit, with kb_count showing what is still held. The buffer takes fifteen keystrokes, refuses
// more until one is read, and gives them back in order. A read on an empty buffer lets virtual
// time run until the script supplies a key, and ends the run by an exception when none can come.
// The last two tests look up key names alone and need no machine fixture.
TEST_F(KeyboardTest, HoldsFifteenKeystrokesAndDropsTheSixteenth) {
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(host::kb_push(uint8_t('a' + i), 0x1E)) << i;
    EXPECT_FALSE(host::kb_push('z', 0x2C));
    EXPECT_EQ(host::kb_count(), 15);
    EXPECT_EQ(kb_read(), 'a');
    EXPECT_TRUE(host::kb_push('y', 0x15));  // room for one again
    for (int i = 1; i < 15; ++i) EXPECT_EQ(kb_read(), 'a' + i);
    EXPECT_EQ(kb_read(), 'y');  // the dropped 'z' never arrives
    EXPECT_EQ(host::kb_count(), 0);
    EXPECT_EQ(kb_hit(), 0);
}

TEST_F(KeyboardTest, ExtendedKeyReadsAsZeroThenItsScanCode) {
    host::kb_push(0, 0x48);  // Up
    host::kb_push('a', 0x1E);
    EXPECT_EQ(kb_read(), 0);
    EXPECT_EQ(kb_hit(), 1);  // the scan code is still to come
    // The half-read Up key still counts as one keystroke until its scan code is taken.
    EXPECT_EQ(host::kb_count(), 2);
    EXPECT_EQ(kb_read(), 0x48);
    EXPECT_EQ(kb_read(), 'a');
    EXPECT_EQ(kb_hit(), 0);
}

TEST_F(KeyboardTest, KeyTestDoesNotConsume) {
    host::kb_push('q', 0x10);
    EXPECT_EQ(kb_hit(), 1);
    EXPECT_EQ(kb_hit(), 1);
    EXPECT_EQ(host::kb_count(), 1);
    EXPECT_EQ(kb_read(), 'q');
    EXPECT_EQ(kb_hit(), 0);
}

TEST_F(KeyboardTest, ReadWaitsInMillisecondStepsForAScriptedKey) {
    play_script("wait 7\nkey x\n");  // 100,000 us
    EXPECT_EQ(kb_read(), 'x');
    // The read polls in steps of 1000 us, so it may return late by less than one step.
    EXPECT_GE(host::now_us(), 100000u);
    EXPECT_LT(host::now_us(), 101000u);
}

TEST_F(KeyboardTest, ReadWithNothingLeftToComeEndsTheRun) {
    try {
        kb_read();
        FAIL() << "kb_read returned with an empty buffer and no script";
    } catch (const host::RunAborted& e) {
        EXPECT_EQ(e.exit_code, host::EXIT_SCRIPT_ENDED);
        EXPECT_NE(e.why.find("waits for a key"), std::string::npos) << e.why;
    }
}

TEST_F(KeyboardTest, ConsoleOutputIsLogged) {
    con_write("one\n");
    con_write("two\n");
    EXPECT_EQ(host::stdout_log(), "one\ntwo\n");
    host::machine_reset();
    EXPECT_EQ(host::stdout_log(), "");
}

// An ascii of 0 marks an extended key, which kb_read delivers as 0 followed by the scan code.
struct NamedKeyCase {
    const char* name;
    int ascii, scan;
};

TEST(KeyNames, UsKeyboardCodes) {
    // Shifted and plain characters share a scan code: "1" and "!" both give 0x02, "a" and "A" both
    // 0x1E.
    const NamedKeyCase cases[] = {
        {"Enter", 13, 0x1C}, {"Esc", 27, 0x01},    {"Backspace", 8, 0x0E},
        {"Tab", 9, 0x0F},    {"Space", ' ', 0x39}, {"Ctrl+Backspace", 127, 0x0E},
        {"Up", 0, 0x48},     {"Down", 0, 0x50},    {"Left", 0, 0x4B},
        {"Right", 0, 0x4D},  {"PgUp", 0, 0x49},    {"PgDn", 0, 0x51},
        {"Home", 0, 0x47},   {"End", 0, 0x4F},     {"Ins", 0, 0x52},
        {"Del", 0, 0x53},    {"F1", 0, 0x3B},      {"F10", 0, 0x44},
        {"F11", 0, 0x85},    {"F12", 0, 0x86},     {"a", 'a', 0x1E},
        {"A", 'A', 0x1E},    {"z", 'z', 0x2C},     {"1", '1', 0x02},
        {"0", '0', 0x0B},    {"!", '!', 0x02},     {"\\", '\\', 0x2B},
        {":", ':', 0x27},    {"?", '?', 0x35},     {"~", '~', 0x29},
        {"_", '_', 0x0C},    {".", '.', 0x34},
    };
    for (const NamedKeyCase& c : cases) {
        host::Keystroke k{};
        ASSERT_TRUE(host::key_by_name(c.name, &k)) << c.name;
        EXPECT_EQ(k.ascii, c.ascii) << c.name;
        EXPECT_EQ(k.scan, c.scan) << c.name;
    }
}

TEST(KeyNames, UnknownNamesAreRefused) {
    // Names are case-sensitive, so "enter" fails where "Enter" is known.
    for (const char* name : {"", "Enterr", "enter", "F13", "F0", "Ctrl+A", "\t", "\x7f", "ab"}) {
        host::Keystroke k{};
        EXPECT_FALSE(host::key_by_name(name, &k)) << name;
    }
}
