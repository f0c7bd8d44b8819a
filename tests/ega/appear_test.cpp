// The reveal transitions and their pacing.
#include <gtest/gtest.h>

#include "clock.h"
#include "ega.h"
#include "machine_time.h"
#include "video_fixture.h"

using support::LibraryTest;
using support::PAGE1;
using support::Point;

namespace {

class AppearTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        fill(0);
        fill(10, PAGE1);
        setcolour(5);
    }
    // Runs appear(style) and returns the clock ticks and retrace waits it took.
    struct Pacing {
        uint32_t ticks;
        uint64_t retrace_waits;
    };
    Pacing run(int16_t style) {
        uint32_t t0 = clock_ticks();
        uint64_t r0 = ega_probe().status_reads_in_retrace();
        appear(style);
        return {clock_ticks() - t0, ega_probe().status_reads_in_retrace() - r0};
    }
};

// Drawing costs no time on the model, so every waitabit returns exactly one
// clock tick after the one before it, and the ticks an appear takes count
// its waits.
TEST_F(AppearTest, RadialSweepCoversThePageWith124Waits) {
    Pacing p = run(0);
    // The whole page is 640 * 350 = 224000 pixels, so this count means that no pixel was left out.
    EXPECT_EQ(count_of(5), 224000L);
    EXPECT_EQ(p.ticks, 124u);
    EXPECT_EQ(p.retrace_waits, 0u);
    EXPECT_EQ(count_of(10, PAGE1), 224000L);
}

TEST_F(AppearTest, CrossingLinesCoverThePageWith174RetraceWaits) {
    Pacing p = run(1);
    EXPECT_EQ(count_of(5), 224000L);
    EXPECT_EQ(p.retrace_waits, 174u);
}

TEST_F(AppearTest, InterleavedCurtainCoversThePageWith80Waits) {
    Pacing p = run(2);
    EXPECT_EQ(count_of(5), 224000L);
    EXPECT_EQ(p.ticks, 80u);
}

TEST_F(AppearTest, DiagonalWipeLeavesTheMiddleBandWith52Waits) {
    Pacing p = run(3);
    EXPECT_EQ(p.ticks, 52u);
    long band = 0;
    for (int y = 0; y < 350; ++y) {
        for (int x = 0; x < 640; ++x) {
            bool in_band = x - y >= 61 && x - y <= 229;
            band += in_band;
            ASSERT_EQ(pixel(x, y), in_band ? 0 : 5) << Point{x, y};
        }
    }
    EXPECT_EQ(band, 59150L);
}

TEST_F(AppearTest, DitherCoversThePageWith16RetraceWaits) {
    Pacing p = run(4);
    EXPECT_EQ(count_of(5), 224000L);
    EXPECT_EQ(p.retrace_waits, 16u);
}

TEST_F(AppearTest, OtherStylesDrawNothing) {
    for (int16_t style : {5, -1}) {
        uint64_t writes = ega_probe().mem_writes();
        run(style);
        EXPECT_EQ(ega_probe().mem_writes(), writes) << "style " << style;
    }
    EXPECT_EQ(count_of(5), 0L);
}

TEST_F(AppearTest, AppearLeavesColourAndPagesAsTheyWere) {
    run(2);
    EXPECT_EQ(ega_probe().gc(0), 5);
    EXPECT_EQ(SCREENPTR.seg, 0xA000);
    EXPECT_EQ(ega().display_start(), 0);
}

TEST_F(LibraryTest, BlockAppear00SetsTheMultiplesOf4InColumnsOfCells) {
    start_log();
    block_appear(0, 0);
    std::vector<Point> got = plotted();
    // The vectors are compared element by element, so the order counts too: down each column of
    // cells, then on to the next column.
    std::vector<Point> expected;
    for (int cx = 0; cx < 160; ++cx)
        for (int cy = 0; cy < 88; ++cy) expected.push_back({4 * cx, 4 * cy});
    EXPECT_EQ(got, expected);
    EXPECT_EQ(count_of(7), 14080L);
}

TEST_F(LibraryTest, BlockAppear33StopsAtTheLastLine) {
    start_log();
    block_appear(3, 3);
    for (uint16_t off : mem_write_offsets()) ASSERT_LT(off, 28000);
    EXPECT_EQ(count_of(7), 13920L);
    EXPECT_EQ(pixel(3, 347), 7);
    EXPECT_EQ(pixel(639, 347), 7);
}

TEST_F(LibraryTest, BlockAppearWaitsForTheRetraceFirst) {
    start_log();
    block_appear(1, 2);
    const auto& log = ega_probe().log();
    ASSERT_FALSE(log.empty());
    size_t first_write = 0;
    while (log[first_write].kind != host::VideoAccess::MemWrite) ++first_write;
    bool waited = false;
    for (size_t i = 0; i < first_write; ++i)
        waited |= log[i].kind == host::VideoAccess::PortIn && log[i].seg == 0x3DA;
    EXPECT_TRUE(waited);
    EXPECT_EQ(count_of(7), 13920L);
}

TEST_F(LibraryTest, WaitabitReturnsOnceATickHasPassedSinceTheLastWait) {
    appear(-1);  // takes the clock
    uint16_t t0 = uint16_t(timer);
    waitabit();
    // The difference is cut to 16 bits so that it holds when the counter wraps: from 0xFFFF to 0
    // is still 1.
    EXPECT_EQ(uint16_t(timer - t0), 1);
    EXPECT_EQ(timer2, timer);
    waitabit();
    EXPECT_EQ(uint16_t(timer - t0), 2);
    EXPECT_EQ(uint16_t(clock_ticks() - t0), 2);
}

TEST_F(LibraryTest, WaitabitAfterALongDrawingReturnsAfterOneReading) {
    appear(-1);
    int16_t start = timer;
    // A tick of the PC clock lasts about 54.9 ms, so 165 ms is just over three. The wait then
    // finds its tick long past, and timer catches up by all three at once.
    host::spend_us(3 * 55000);  // three ticks of drawing
    uint64_t t = host::now_us();
    waitabit();
    EXPECT_EQ(int16_t(timer - start), 3);
    EXPECT_LT(host::now_us() - t, 1000u) << "one clock reading, no waiting";
}

}  // namespace
