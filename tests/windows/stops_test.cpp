// The console's stops on Windows (under Wine here): each event, raised for
// real with GenerateConsoleCtrlEvent, ends the run at the next time point
// with its code and words, and a real-time sleep ends at once, not at its
// end; the high-resolution timer ends a short sleep on time.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "headless.h"
#include "machine_time.h"
#include "pc.h"
#include "realtime.h"
#include "run_control.h"
#include "script.h"
#include "under_wine.h"

namespace {

// A console of the test's own to raise the events in, where it has none (a
// run with its output in a pipe).
void have_console() {
    static const bool made = FreeConsole() && AllocConsole();
    (void)made;
}

struct ConsoleStop {
    DWORD event;
    int code;
    const char* words;
};

class ConsoleStops : public ::testing::TestWithParam<ConsoleStop> {
protected:
    void SetUp() override {
        have_console();
        host::machine_reset();
        host::catch_stop_signals();
    }
    void TearDown() override { host::use_headless(host::Script(), false); }
};

// Each is raised for process group 0: every process of the console, this one
// included.
TEST_P(ConsoleStops, EndTheRunAtTheNextTimePointWithTheirCode) {
    const ConsoleStop s = GetParam();
    if (!GenerateConsoleCtrlEvent(s.event, 0)) {
        const DWORD error = GetLastError();
        if (s.event == CTRL_BREAK_EVENT && under_wine())
            GTEST_SKIP() << "Wine raises no Ctrl+Break for a process group (error " << error << ")";
        FAIL() << "GenerateConsoleCtrlEvent: error " << error;
    }
    // The handler runs on a thread of its own: the stop is seen at the
    // first time point after it ran.
    int code = 0;
    std::string why;
    for (int i = 0; i < 200 && code == 0; ++i) {
        try {
            host::spend_us(10);
        } catch (const host::RunAborted& e) {
            code = e.exit_code;
            why = e.why;
        }
        Sleep(5);
    }
    EXPECT_EQ(code, s.code);
    EXPECT_NE(why.find(s.words), std::string::npos) << why;
    host::spend_us(10);  // seen once: the run winds down without a second end
}

INSTANTIATE_TEST_SUITE_P(Events, ConsoleStops,
                         ::testing::Values(ConsoleStop{CTRL_C_EVENT, 130, "interrupted (Ctrl+C)"},
                                           ConsoleStop{CTRL_BREAK_EVENT, 149,
                                                       "stopped by Ctrl+Break"}));

TEST(RealTimeOnWindows, CtrlCEndsASleepAtOnce) {
    have_console();
    host::machine_reset();
    host::catch_stop_signals();
    host::use_real_time(nullptr, host::Script());
    HANDLE t = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            Sleep(200);
            GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
            return 0;
        },
        nullptr, 0, nullptr);
    const uint64_t start = host::now_us();
    int code = 0;
    try {
        host::wait_until_us(start + 20000000);  // 20 s
    } catch (const host::RunAborted& e) {
        code = e.exit_code;
    }
    const uint64_t took = host::now_us() - start;
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    EXPECT_EQ(code, 130);
    EXPECT_GE(took, 150000u);
    EXPECT_LT(took, 5000000u) << "the sleep ran on";
    host::use_headless(host::Script(), false);
}

TEST(RealTimeOnWindows, AShortSleepEndsOnTime) {
    host::machine_reset();
    host::use_real_time(nullptr, host::Script());
    const uint64_t start = host::now_us();
    host::wait_until_us(start + 20000);
    const uint64_t took = host::now_us() - start;
    EXPECT_GE(took, 20000u);
    EXPECT_LT(took, 200000u);
    host::use_headless(host::Script(), false);
}

}  // namespace
