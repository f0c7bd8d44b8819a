// Virtual time: what each platform call costs, the clock's tick rate, the
// speaker log, and runs that repeat exactly.
#include <gtest/gtest.h>

#include <vector>

#include "clock.h"
#include "ega.h"
#include "frontend.h"
#include "machine_time.h"
#include "keyboard.h"
#include "machine_fixture.h"
#include "mouse.h"
#include "pc.h"
#include "run_control.h"
#include "speaker.h"
#include "time_source.h"

using TimeTest = MachineTest;

TEST_F(TimeTest, EachCallCostsItsPrice) {
    startmouse();
    const struct {
        const char* what;
        void (*call)();
        uint64_t cost;
    } cases[] = {
        {"kb_hit", [] { kb_hit(); }, 50},
        {"readmouse",
         [] {
             int16_t a, b;
             readmouse(&a, &b);
         },
         50},
        {"clock_ticks", [] { clock_ticks(); }, 50},
        {"delay_ms(12)", [] { delay_ms(12); }, 12000},
        {"delay_ms(0)", [] { delay_ms(0); }, 0},
        {"spk_sound", [] { spk_sound(440); }, 0},
        {"showmouse", [] { showmouse(); }, 0},
    };
    for (auto c : cases) {
        uint64_t t0 = host::now_us();
        c.call();
        EXPECT_EQ(host::now_us() - t0, c.cost) << c.what;
    }
}

TEST_F(TimeTest, ReadingAWaitingKeyTakesNoTime) {
    host::kb_push('k', 0x25);
    uint64_t t0 = host::now_us();
    EXPECT_EQ(kb_read(), 'k');
    EXPECT_EQ(host::now_us(), t0);
}

TEST_F(TimeTest, WaitingForThePastDoesNothing) {
    host::wait_until_us(5000);
    host::wait_until_us(1000);
    EXPECT_EQ(host::now_us(), 5000u);
    host::machine_reset();
    EXPECT_EQ(host::now_us(), 0u);
}

// With no front-end in charge the machine's own virtual time runs, from 0 and
// only as spent, and no run can end in it; installing no front-end brings the
// headless one back, which ends a key read that nothing can answer.
TEST_F(TimeTest, WithoutAFrontEndTimeIsTheMachinesOwn) {
    host::spend_us(700);
    host::set_time_source(nullptr);
    const uint64_t t0 = host::now_us();
    host::spend_us(250);
    host::wait_until_us(t0 + 100);  // in the past: no change
    EXPECT_EQ(host::now_us(), t0 + 250);
    host::spend_disk(3);
    EXPECT_EQ(host::now_us(), t0 + 250 + 3 * host::cost::DISK_US_PER_BYTE);
    host::key_awaited();  // nobody to end the run: it goes on

    host::set_frontend(nullptr);
    EXPECT_EQ(host::now_us(), 700u);  // the headless one's time, where it was left
    EXPECT_THROW(kb_read(), host::RunAborted);
}

// The timer ticks 1,193,182 / 65,536 times a second: tick n begins at
// n * 65,536,000,000 / 1,193,182 us (tick 1 at 54,925.4 us).
TEST_F(TimeTest, ClockTicksAtTheTimerRate) {
    const struct {
        uint64_t at_us;
        uint32_t ticks;
    } cases[] = {
        {50, 0},     {54925, 0},    {54926, 1},      {109850, 1},
        {109851, 2}, {1000000, 18}, {10000000, 182}, {3600000000ull, 65543},
    };
    for (auto c : cases) {
        host::machine_reset();
        // The read itself takes 50 us; the count is taken at its end.
        host::wait_until_us(c.at_us - 50);
        EXPECT_EQ(clock_ticks(), c.ticks) << c.at_us;
        EXPECT_EQ(host::now_us(), c.at_us);
    }
}

TEST_F(TimeTest, SpeakerLogsEveryChangeOfToneWithItsTime) {
    // The failure tones of the self-check: 500 Hz, 12 ms, 1000 Hz, 10 ms, silence.
    spk_sound(500);
    delay_ms(12);
    spk_sound(1000);
    EXPECT_EQ(host::speaker_hz(), 1000);
    delay_ms(10);
    spk_nosound();
    spk_nosound();  // already silent: no change
    EXPECT_EQ(host::speaker_hz(), 0);
    const std::vector<host::SpeakerEvent>& log = host::speaker_log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].t_us, 0u);
    EXPECT_EQ(log[0].hz, 500);
    EXPECT_EQ(log[1].t_us, 12000u);
    EXPECT_EQ(log[1].hz, 1000);
    EXPECT_EQ(log[2].t_us, 22000u);
    EXPECT_EQ(log[2].hz, 0);
    host::machine_reset();
    EXPECT_TRUE(host::speaker_log().empty());
}

namespace {

// A small polling program: wait for keys and clicks while reading the clock,
// and record what it saw and when.
std::vector<uint64_t> poll_run() {
    play_script(
        "wait 3\nkey a\nmouse 100 100\ndown left\nwait 2\nup left\nkey Up\nwait 9\nkey b\n");
    startmouse();
    std::vector<uint64_t> seen;
    int keys = 0;
    while (keys < 3) {
        int16_t x, y;
        uint16_t b = (uint16_t)readmouse(&x, &y);
        if (kb_hit()) {
            seen.push_back(kb_read());
            seen.push_back(host::now_us());
            if (seen[seen.size() - 2] != 0) ++keys;
        }
        seen.push_back(b);
        seen.push_back(clock_ticks());
        delay_ms(3);
    }
    seen.push_back(host::now_us());
    return seen;
}

}  // namespace

TEST_F(TimeTest, ARunRepeatsExactly) {
    std::vector<uint64_t> first = poll_run();
    host::machine_reset();
    mouseok = 0;
    std::vector<uint64_t> second = poll_run();
    EXPECT_EQ(first, second);
    EXPECT_GT(first.back(), host::script_frames_to_us(14));  // it ran past the last key
}
