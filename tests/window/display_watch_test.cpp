// The window's copy of the displayed frame, kept up to date by changed spans,
// against the adapter's own whole frame.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "display.h"
#include "display_watch.h"
#include "ega_adapter.h"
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

    // The watch's frame equals the adapter's; returns the changed spans.
    std::vector<host::RowSpan> check() {
        std::vector<host::RowSpan> changed;
        watch.update(&changed);
        std::vector<uint8_t> want(host::SCREEN_W * host::SCREEN_H);
        host::displayed_frame(want.data());
        EXPECT_EQ(std::vector<uint8_t>(watch.frame(), watch.frame() + want.size()), want);
        return changed;
    }

    void set_palette(uint8_t reg, uint8_t value) {
        host::ega().port_in(0x3DA);
        host::ega().port_out(0x3C0, reg);
        host::ega().port_out(0x3C0, value);
        host::ega().port_out(0x3C0, 0x20);
    }

    host::DisplayWatch watch;
};

}  // namespace

TEST_F(DisplayWatchTest, OnlyTheChangedBytesOfARowAreReported) {
    check();
    host::ega().set_plane_byte(2, 100 * 80 + 10, 0x81);  // row 100, pixels 80 and 87
    host::ega().set_plane_byte(0, 100 * 80 + 12, 0x10);  // row 100, pixel 99
    host::ega().set_plane_byte(3, 349 * 80 + 79, 0x01);  // the last pixel
    std::vector<host::RowSpan> changed = check();
    for (int y = 0; y < host::SCREEN_H; ++y) {
        if (y == 100) {
            EXPECT_EQ(changed[y].x0, 80);
            EXPECT_EQ(changed[y].x1, 104);
        } else if (y == 349) {
            EXPECT_EQ(changed[y].x0, 632);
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
    for (uint16_t byte : {3, 4, 5, 40, 79}) host::ega().set_plane_byte(1, uint16_t(7 * 80 + byte), 0xFF);
    host::ega().set_plane_byte(0, 8 * 80 + 4, 0x00);  // written, but as it was: no change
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
    host::ega().port_out(0x3CF, 12);    // colour 12
    host::ega().port_out(0x3CE, 8);
    host::ega().port_out(0x3CF, 0x01);  // the rightmost pixel of the byte
    uint16_t off = 200 * 80 + 50;
    vmem_write(0xA000, off, vmem_read(0xA000, off));
    std::vector<host::RowSpan> changed = check();
    for (int y = 0; y < host::SCREEN_H; ++y) {
        if (y == 200) {
            EXPECT_EQ(changed[y].x0, 400);
            EXPECT_EQ(changed[y].x1, 408);
        } else {
            EXPECT_TRUE(changed[y].empty()) << y;
        }
    }
    EXPECT_EQ(host::ega().pixel(0, 407, 200), 12);
}

TEST_F(DisplayWatchTest, PaletteBlankingDisplayStartAndModeRedrawEverything) {
    for (int i = 0; i < 28000; i += 7) host::ega().set_plane_byte(i % 4, uint16_t(i), uint8_t(i));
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
