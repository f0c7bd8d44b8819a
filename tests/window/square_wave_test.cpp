// The speaker's square wave against machine time, and reading its tones back.
#include <gtest/gtest.h>

#include <vector>

#include "square_wave.h"
#include "tone_analysis.h"

using host::SquareWave;
using winfix::find_tones;
using winfix::Tone;

namespace {

constexpr int RATE = 48000;
constexpr int BLOCK = 512;
constexpr uint64_t TRAIL_US = 35000;

// A sound device asking for a block every BLOCK samples of time, the first at
// `first_call_us` of machine time; `changes` become known at their own time.
struct Device {
    SquareWave wave{RATE, 1000, TRAIL_US};
    std::vector<int16_t> out;
    uint64_t first_call_us = 50000;

    uint64_t now_for_block(size_t k) const { return first_call_us + k * BLOCK * 1000000ull / RATE; }

    void play(const std::vector<host::ToneChange>& changes, size_t blocks,
              size_t late_by_blocks = 0) {
        size_t next = 0;
        for (size_t k = 0; k < blocks; ++k) {
            uint64_t now = now_for_block(k);
            uint64_t known_by = k >= late_by_blocks ? now_for_block(k - late_by_blocks) : 0;
            while (next < changes.size() && changes[next].t_us <= known_by)
                wave.add(changes[next++]);
            size_t at = out.size();
            out.resize(at + BLOCK);
            wave.render(&out[at], BLOCK, now);
        }
    }
};

// The click of a pressed button: 3000 Hz for 3 ms, 500 Hz for 5 ms, 1000 Hz for 2 ms.
std::vector<host::ToneChange> click_at(uint64_t t) {
    return {{t, 3000}, {t + 3000, 500}, {t + 8000, 1000}, {t + 10000, 0}};
}

void expect_click(const std::vector<Tone>& tones, long start) {
    ASSERT_EQ(tones.size(), 3u) << winfix::describe(tones, RATE);
    const double hz[3] = {3000, 500, 1000};
    const long samples[3] = {144, 240, 96};  // 3, 5 and 2 ms at 48 kHz
    long at = start;
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(tones[i].hz, hz[i]) << i;
        EXPECT_EQ(tones[i].samples, samples[i]) << i;
        EXPECT_EQ(tones[i].start, at) << i;
        at += samples[i];
    }
}

}  // namespace

TEST(SquareWave, TonesKnownInTimeSoundAtTheirTimesForTheirLengths) {
    Device d;
    // The first block stands for machine time 50 ms - 35 ms = 15 ms, so the
    // click at 100 ms starts 85 ms = 4,080 samples in.
    d.play(click_at(100000), 40);
    expect_click(find_tones(d.out, RATE), 4080);
}

TEST(SquareWave, EachToneStartsAtTheTopOfItsWave) {
    Device d;
    d.play({{100000, 1000}, {100500, 0}}, 20);  // half a millisecond: 24 samples up, none down
    std::vector<Tone> tones = find_tones(d.out, RATE);
    ASSERT_EQ(tones.size(), 1u) << winfix::describe(tones, RATE);
    EXPECT_EQ(tones[0].samples, 24);
    EXPECT_GT(d.out[size_t(tones[0].start)], 0);
    for (size_t i = 0; i < d.out.size(); ++i) {
        if (long(i) < tones[0].start || long(i) >= tones[0].start + 24) {
            EXPECT_EQ(d.out[i], 0) << i;
        }
    }
}

TEST(SquareWave, AClickThatComesTooLateIsPutOffByTheTrailAndKeepsItsLengths) {
    Device d;
    // Each change becomes known 10 blocks (107 ms) after its time, well past
    // its place. The first is seen by block 15 (sample 7,680), and the click
    // goes the trail (35 ms, 1,680 samples) after that.
    d.play(click_at(100000), 60, 10);
    expect_click(find_tones(d.out, RATE), 7680 + 1680);
}

TEST(SquareWave, AfterTheDeviceStallsInSilenceTheWaveFollowsTheClockAgain) {
    Device d;
    d.play({}, 5);
    // The device does not ask for a second; then blocks come at the usual pace.
    d.first_call_us += 1000000;
    size_t before = d.out.size();
    uint64_t resumed = d.now_for_block(0);  // machine time of the first block after the stall
    d.play(click_at(resumed - TRAIL_US + 20000), 10);
    std::vector<int16_t> after(d.out.begin() + long(before), d.out.end());
    std::vector<Tone> tones = find_tones(after, RATE);
    // 20 ms after the first block's moment, not a second late.
    expect_click(tones, 960);
}

TEST(SquareWave, ADeviceOpenedAgainForAClickPlaysItWholeAndIsQuietOnceItHasPlayed) {
    Device d;
    d.play({}, 5);
    EXPECT_TRUE(d.wave.quiet());
    // The device was closed in the silence; the click comes, and the device
    // asks again 50 ms after its first change, later than the trail.
    const uint64_t click = d.now_for_block(5) + 2000000;
    for (host::ToneChange c : click_at(click)) d.wave.add(c);
    EXPECT_FALSE(d.wave.quiet());
    d.first_call_us = click + 50000;
    size_t before = d.out.size();
    d.play({}, 10);
    std::vector<int16_t> after(d.out.begin() + long(before), d.out.end());
    // Put off by the trail (1,680 samples) from the first sample made again.
    expect_click(find_tones(after, RATE), 1680);
    EXPECT_TRUE(d.wave.quiet());
}
