// The window's copy of the displayed frame, kept up to date by changed spans,
// against the adapter's own whole frame.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "display.h"
#include "display_watch.h"
#include "ega_adapter.h"
#include "ega_probe.h"
#include "pc.h"
#include "video.h"

namespace {

class DisplayWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::machine_reset();
        uint16_t ax = 0x0010, bx = 0;
        host::ega().int10(&ax, &bx);
    }

    // The watch's frame equals the adapter's, and the list of changed rows
    // holds each row with a change once and no other; returns the changed
    // spans. The same ChangedRows is given each time, as the window does.
    std::vector<host::RowSpan> check() {
        watch.update(&changed);
        std::vector<uint8_t> want(host::SCREEN_W * host::SCREEN_H);
        host::displayed_frame(want.data());
        EXPECT_EQ(std::vector<uint8_t>(watch.frame(), watch.frame() + want.size()), want);
        std::vector<host::RowSpan> spans;
        std::vector<int> listed(host::SCREEN_H, 0);
        changed.each_row_down([&](int16_t y) { ++listed[y]; });
        for (int y = 0; y < host::SCREEN_H; ++y) {
            spans.push_back(changed[y]);
            EXPECT_EQ(listed[y], changed[y].empty() ? 0 : 1) << "row " << y;
        }
        return spans;
    }

    void set_palette(uint8_t reg, uint8_t value) {
        host::ega().port_in(0x3DA);
        host::ega().port_out(0x3C0, reg);
        host::ega().port_out(0x3C0, value);
        host::ega().port_out(0x3C0, 0x20);
    }

    host::DisplayWatch watch;
    host::ChangedRows changed;
};

}  // namespace

TEST_F(DisplayWatchTest, OnlyTheChangedBytesOfARowAreReported) {
    check();
    host::ega_probe().set_plane_byte(2, 100 * 80 + 10, 0x81);  // row 100, pixels 80 and 87
    host::ega_probe().set_plane_byte(0, 100 * 80 + 12, 0x10);  // row 100, pixel 99
    host::ega_probe().set_plane_byte(3, 349 * 80 + 79, 0x01);  // the last pixel
    std::vector<host::RowSpan> changed = check();
    for (int y = 0; y < host::SCREEN_H; ++y) {
        if (y == 100) {  // from the first to the last changed pixel
            EXPECT_EQ(changed[y].x0, 80);
            EXPECT_EQ(changed[y].x1, 100);
        } else if (y == 349) {
            EXPECT_EQ(changed[y].x0, 639);
            EXPECT_EQ(changed[y].x1, 640);
        } else {
            EXPECT_TRUE(changed[y].empty()) << y;
        }
    }
    for (const host::RowSpan& s : check()) EXPECT_TRUE(s.empty());  // nothing new
}

// A row's runs of changed cells: what the window converts and draws.
TEST_F(DisplayWatchTest, ARowGivesEachRunOfChangedCells) {
    check();
    for (uint16_t byte : {3, 4, 5, 40, 79})
        host::ega_probe().set_plane_byte(1, uint16_t(7 * 80 + byte), 0xFF);
    host::ega_probe().set_plane_byte(0, 8 * 80 + 4, 0x00);  // written, but as it was: no change
    std::vector<host::RowSpan> changed = check();
    std::vector<std::pair<int, int>> runs;
    changed[7].each_run([&](int a, int b) { runs.push_back({a, b}); });
    const std::vector<std::pair<int, int>> want = {{24, 48}, {320, 328}, {632, 640}};
    EXPECT_EQ(runs, want);
    EXPECT_EQ(changed[7].x0, 24);
    EXPECT_EQ(changed[7].x1, 640);
    EXPECT_TRUE(changed[8].empty());
}

// Writes through the processor side reach the watch as well as plane-side ones.
TEST_F(DisplayWatchTest, DrawingThroughTheGraphicsControllerIsSeen) {
    check();
    host::ega().port_out(0x3CE, 1);
    host::ega().port_out(0x3CF, 0x0F);  // Enable Set/Reset: every plane
    host::ega().port_out(0x3CE, 0);
    host::ega().port_out(0x3CF, 12);  // colour 12
    host::ega().port_out(0x3CE, 8);
    host::ega().port_out(0x3CF, 0x01);  // the rightmost pixel of the byte
    uint16_t off = 200 * 80 + 50;
    vmem_write(0xA000, off, vmem_read(0xA000, off));
    std::vector<host::RowSpan> changed = check();
    for (int y = 0; y < host::SCREEN_H; ++y) {
        if (y == 200) {  // only the rightmost pixel of the byte
            EXPECT_EQ(changed[y].x0, 407);
            EXPECT_EQ(changed[y].x1, 408);
        } else {
            EXPECT_TRUE(changed[y].empty()) << y;
        }
    }
    EXPECT_EQ(host::ega_probe().pixel(0, 407, 200), 12);
}

TEST_F(DisplayWatchTest, PaletteBlankingDisplayStartAndModeRedrawEverything) {
    for (int i = 0; i < 28000; i += 7)
        host::ega_probe().set_plane_byte(i % 4, uint16_t(i), uint8_t(i));
    check();
    auto everything = [](const std::vector<host::RowSpan>& c) {
        for (const host::RowSpan& s : c)
            if (s.x0 != 0 || s.x1 != host::SCREEN_W) return false;
        return true;
    };
    set_palette(1, 0x3F);
    EXPECT_TRUE(everything(check())) << "palette";
    host::ega().port_in(0x3DA);
    host::ega().port_out(0x3C0, 0x00);  // the palette to the processor: the picture blanks
    EXPECT_TRUE(everything(check())) << "blanked";
    host::ega().port_in(0x3DA);
    host::ega().port_out(0x3C0, 0x20);
    EXPECT_TRUE(everything(check())) << "shown again";
    uint16_t ax = 0x0501, bx = 0;  // page 1
    host::ega().int10(&ax, &bx);
    EXPECT_TRUE(everything(check())) << "page 1";
    ax = 0x0003;
    host::ega().int10(&ax, &bx);
    EXPECT_TRUE(everything(check())) << "text mode";
}

// The window draws its pointer over the watch's frame: the drawing stays
// until the cells under it change or are restored, and a restore brings back
// exactly what the adapter shows.
TEST_F(DisplayWatchTest, WhatIsDrawnOverTheFrameStaysUntilRestoredOrChanged) {
    for (int i = 0; i < 28000; i += 3)
        host::ega_probe().set_plane_byte(i % 4, uint16_t(i), uint8_t(i * 7));
    check();
    const int y = 120, x0 = 203, x1 = 214;  // not on cell edges
    for (int r = y; r < y + 3; ++r)
        for (int x = x0; x < x1; ++x) watch.overlay()[r * host::SCREEN_W + x] = 0x3F;
    std::vector<uint8_t> want(host::SCREEN_W * host::SCREEN_H);
    watch.update(&changed);  // nothing written: the drawing stays
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(watch.frame()[y * host::SCREEN_W + x0], 0x3F);
    host::ega_probe().set_plane_byte(0, uint16_t((y + 1) * 80 + x0 / 8),
                                     0x5A);  // a change under the middle row
    watch.update(&changed);
    host::displayed_frame(want.data());
    const uint8_t* row = watch.frame() + (y + 1) * host::SCREEN_W;
    EXPECT_EQ(std::vector<uint8_t>(row + x0 / 8 * 8, row + x0 / 8 * 8 + 8),
              std::vector<uint8_t>(&want[(y + 1) * host::SCREEN_W + x0 / 8 * 8],
                                   &want[(y + 1) * host::SCREEN_W + x0 / 8 * 8 + 8]));
    for (int r = y; r < y + 3; ++r) watch.restore(r, x0, x1);
    check();  // the whole frame as the adapter shows it again
}

// What goes to the display of a run of changed cells: the row's first and
// last changed pixels bound its first and last runs, whether the adapter
// changed the pixels or the window marked them (its pointer).
TEST_F(DisplayWatchTest, TheRunsOfARowAreTrimmedToItsFirstAndLastChangedPixels) {
    check();
    host::ega_probe().set_plane_byte(2, 100 * 80 + 10, 0x81);  // pixels 80 and 87
    host::ega_probe().set_plane_byte(0, 100 * 80 + 12, 0x10);  // pixel 99
    host::ega_probe().set_plane_byte(3, 50 * 80 + 40, 0x01);   // pixel 327 ...
    host::ega_probe().set_plane_byte(1, 50 * 80 + 41, 0x80);   // ... and 328, the next cell
    host::ega_probe().set_plane_byte(1, 300 * 80 + 79, 0x01);  // the row's last pixel
    check();
    changed.add(5, 13, 21);  // marked by the window, not on cell edges
    struct Run {
        int y, a, b, first, end;
        bool operator==(const Run& o) const {
            return y == o.y && a == o.a && b == o.b && first == o.first && end == o.end;
        }
    };
    std::vector<Run> runs;
    changed.each_row_down([&](int16_t y) {
        changed[y].each_run([&](int a, int b) {
            Run r = {y, a, b, 0, 0};
            changed[y].trim(a, b, &r.first, &r.end);
            runs.push_back(r);
        });
    });
    const std::vector<Run> want = {{5, 8, 24, 13, 21},
                                   {50, 320, 336, 327, 329},
                                   {100, 80, 88, 80, 88},
                                   {100, 96, 104, 96, 100},
                                   {300, 632, 640, 639, 640}};
    ASSERT_EQ(runs.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(runs[i] == want[i])
            << "run " << i << ": row " << runs[i].y << " " << runs[i].first << ".." << runs[i].end;
    // A cleared list keeps nothing of what it held.
    host::ega_probe().set_plane_byte(2, 100 * 80 + 10, 0x81 | 0x08);  // only pixel 84 changes
    check();
    EXPECT_EQ(changed[100].x0, 84);
    EXPECT_EQ(changed[100].x1, 85);
}

// A page that starts off the adapter's blocks of 16 bytes: a block holds the
// end of one row and the start of the next, and both are seen.
TEST_F(DisplayWatchTest, APageStartingOffTheBlocksIsWatchedAcrossItsRowEnds) {
    host::ega().port_out(0x3D4, 0x0C);
    host::ega().port_out(0x3D5, 0x00);
    host::ega().port_out(0x3D4, 0x0D);
    host::ega().port_out(0x3D5, 0x08);  // the page starts at byte 8
    ASSERT_EQ(host::ega().display_start(), 8);
    check();
    host::ega_probe().set_plane_byte(1, 8 + 79, 0x01);  // row 0's last pixel
    host::ega_probe().set_plane_byte(2, 8 + 80, 0x80);  // row 1's first, in the same block
    host::ega_probe().set_plane_byte(0, 8 + 349 * 80 + 79, 0xFF);  // the page's last byte
    host::ega_probe().set_plane_byte(0, 8 + 350 * 80, 0xFF);       // just past it: not shown
    std::vector<host::RowSpan> spans = check();
    for (int y = 0; y < host::SCREEN_H; ++y) {
        if (y == 0) {
            EXPECT_EQ(spans[y].x0, 639);
            EXPECT_EQ(spans[y].x1, 640);
        } else if (y == 349) {
            EXPECT_EQ(spans[y].x0, 632);
            EXPECT_EQ(spans[y].x1, 640);
        } else if (y == 1) {
            EXPECT_EQ(spans[y].x0, 0);
            EXPECT_EQ(spans[y].x1, 1);
        } else {
            EXPECT_TRUE(spans[y].empty()) << y;
        }
    }
}
