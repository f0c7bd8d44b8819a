// Lines, horizontal runs, filled rectangles and pixel queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "ega.h"
#include "video_fixture.h"

using support::GcWrite;
using support::LibraryTest;
using support::Point;
using support::Update;

namespace {

// The order of the points counts here, not just the set. A minor step that falls exactly halfway
// goes on in the direction of travel, so the first two cases, the same line both ways, share just
// three of their five pixels: at x = 1 the true y is 0.5, which becomes 1 on the way down and 0 on
// the way back.
TEST_F(LibraryTest, DrawlinePixelsInDrawingOrder) {
    struct Case {
        int16_t x1, y1, x2, y2;
        std::vector<Point> pixels;
    } cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {9, 9, 9, 9, {{9, 9}}},
        {10, 10, 13, 7, {{10, 10}, {11, 9}, {12, 8}, {13, 7}}},  // equal distances
        {20, 5, 20, 8, {{20, 5}, {20, 6}, {20, 7}, {20, 8}}},
        {30, 30, 28, 34, {{30, 30}, {29, 31}, {29, 32}, {28, 33}, {28, 34}}},
    };
    for (const Case& c : cases) {
        start_log();
        drawline(c.x1, c.y1, c.x2, c.y2);
        std::vector<Point> p = plotted();
        EXPECT_EQ(p, c.pixels) << "drawline(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", "
                               << c.y2 << ")";
        EXPECT_EQ(bit_masks().size(), p.size()) << "one bit mask write per pixel";
    }
}

TEST_F(LibraryTest, DrawlineEndsOnItsEndPointWithOnePixelMoreThanTheLongerDistance) {
    struct Case {
        int16_t x1, y1, x2, y2;
    } cases[] = {{0, 0, 639, 349}, {639, 0, 0, 349},   {320, 175, 0, 0},  {320, 175, 639, 200},
                 {100, 300, 3, 2}, {5, 349, 600, 340}, {320, 175, 321, 0}};
    for (const Case& c : cases) {
        start_log();
        drawline(c.x1, c.y1, c.x2, c.y2);
        std::vector<Point> p = plotted();
        size_t longer = size_t(std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)));
        ASSERT_EQ(p.size(), longer + 1);
        EXPECT_EQ(p.front(), (Point{c.x1, c.y1}));
        EXPECT_EQ(p.back(), (Point{c.x2, c.y2}));
        for (size_t i = 1; i < p.size(); ++i) {
            ASSERT_LE(std::abs(p[i].x - p[i - 1].x), 1);
            ASSERT_LE(std::abs(p[i].y - p[i - 1].y), 1);
        }
        EXPECT_EQ(ega_probe().gc(8), uint8_t(0x80 >> (c.x2 & 7))) << "Bit Mask of the last pixel";
    }
}

TEST_F(LibraryTest, DrawlinePaintsOnlyItsPixelsInTheDrawingColour) {
    // A background other than 0 also shows pixels that were wrongly cleared, which a blank screen
    // would hide.
    fill(1);
    std::vector<uint8_t> before = snapshot();
    setcolour(14);
    drawline(0, 0, 4, 2);
    std::vector<Point> expected = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
    // A comparison of two snapshots knows nothing of the drawing order, so the expected points are
    // sorted first.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changed(before, snapshot()), expected);
    EXPECT_EQ(pixel(2, 1), 14);
}

// The first case has its ends swapped and lies in one byte, where both edge masks are combined:
// 0x1F & 0xFC = 0x1C. In the second, no byte lies between the edges, yet the middle mask 0xFF is
// still written; it shows among the masks but gives no update.
TEST_F(LibraryTest, HlineMasks) {
    struct Case {
        int16_t x1, x2, y;
        std::vector<uint8_t> masks;
        std::vector<Update> updates;
    } cases[] = {
        {5, 3, 0, {0x1C}, {{0, 0x1C}}},
        {7, 8, 10, {0x01, 0xFF, 0x80}, {{800, 0x01}, {801, 0x80}}},
        {3, 20, 2, {0x1F, 0xFF, 0xF8}, {{160, 0x1F}, {161, 0xFF}, {162, 0xF8}}},
        {639, 0, 349, {0xFF, 0xFF, 0xFF}, {}},  // updates checked by count below
    };
    for (const Case& c : cases) {
        // gtest runs SetUp() once per test, not per case, so the loop calls it itself.
        SetUp();
        std::vector<uint8_t> before = snapshot();
        start_log();
        hline(c.x1, c.x2, c.y);
        EXPECT_EQ(bit_masks(), c.masks) << "hline(" << c.x1 << ", " << c.x2 << ", " << c.y << ")";
        if (!c.updates.empty()) {
            EXPECT_EQ(updates(), c.updates);
        }
        std::vector<Point> expected;
        for (int x = std::min(c.x1, c.x2); x <= std::max(c.x1, c.x2); ++x)
            expected.push_back({x, c.y});
        EXPECT_EQ(changed(before, snapshot()), expected);
    }
    // The log still holds the last case, which therefore has to stay last in the table: 640 pixels
    // are 80 whole bytes.
    EXPECT_EQ(updates().size(), 80u);
}

// The progress bar at zero progress.
TEST_F(LibraryTest, SquarefillOneColumnOfOnePixel) {
    start_log();
    squarefill(200, 300, 200, 304);
    EXPECT_EQ(bit_masks(), std::vector<uint8_t>{0x80});
    std::vector<Update> expected;
    // A row takes 80 bytes, and x = 200 is the first pixel of byte 25, so row 300 updates offset
    // 24025.
    for (int y = 300; y <= 304; ++y) expected.push_back({uint16_t(y * 80 + 25), 0x80});
    EXPECT_EQ(updates(), expected);
    std::vector<Point> pixels = pixels_of(7);
    EXPECT_EQ(pixels,
              (std::vector<Point>{{200, 300}, {200, 301}, {200, 302}, {200, 303}, {200, 304}}));
}

// The order in which squarefill has to touch the bytes: the left edge down all rows, the whole
// middle row by row, then the right edge down all rows. It expects sorted corners, x1 <= x2 and y1
// <= y2.
std::vector<Update> column_by_column(int x1, int y1, int x2, int y2) {
    int first = x1 >> 3, last = x2 >> 3;
    uint8_t mask1 = uint8_t(0xFF >> (x1 & 7)), mask2 = uint8_t(0xFF << (7 - (x2 & 7)));
    std::vector<Update> u;
    // Both edges share a byte, so just the bits in both masks are painted: x from 10 to 12 gives
    // 0x3F & 0xF8 = 0x38.
    if (first == last) {
        for (int y = y1; y <= y2; ++y)
            u.push_back({uint16_t(y * 80 + first), uint8_t(mask1 & mask2)});
        return u;
    }
    for (int y = y1; y <= y2; ++y) u.push_back({uint16_t(y * 80 + first), mask1});
    for (int y = y1; y <= y2; ++y)
        for (int b = first + 1; b < last; ++b) u.push_back({uint16_t(y * 80 + b), 0xFF});
    for (int y = y1; y <= y2; ++y) u.push_back({uint16_t(y * 80 + last), mask2});
    return u;
}

TEST_F(LibraryTest, SquarefillFillsColumnByColumnInAnyCornerOrder) {
    struct Case {
        int16_t x1, y1, x2, y2;
    } cases[] = {{200, 300, 440, 304}, {440, 304, 200, 300}, {440, 300, 200, 304}, {3, 10, 61, 12}};
    for (const Case& c : cases) {
        SetUp();
        fill(1);
        std::vector<uint8_t> before = snapshot();
        setcolour(4);
        start_log();
        squarefill(c.x1, c.y1, c.x2, c.y2);
        int x1 = std::min(c.x1, c.x2), x2 = std::max(c.x1, c.x2);
        int y1 = std::min(c.y1, c.y2), y2 = std::max(c.y1, c.y2);
        EXPECT_EQ(updates(), column_by_column(x1, y1, x2, y2));
        std::vector<uint8_t> masks = bit_masks();
        ASSERT_EQ(masks.size(), size_t(2 + (y2 - y1 + 1)))
            << "left, middle, then right edge per row";
        EXPECT_EQ(masks[0], uint8_t(0xFF >> (x1 & 7)));
        EXPECT_EQ(masks[1], 0xFF);
        EXPECT_EQ(ega_probe().gc(8), uint8_t(0xFF << (7 - (x2 & 7))));
        std::vector<Point> expected;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) expected.push_back({x, y});
        EXPECT_EQ(changed(before, snapshot()), expected);
    }
}

TEST_F(LibraryTest, SquarefillWithAdjacentEdgeBytesHasNoMiddle) {
    start_log();
    squarefill(6, 0, 9, 1);
    // 0xFF is set though there is no middle byte, and 0xC0 comes twice, once for each row.
    EXPECT_EQ(bit_masks(), (std::vector<uint8_t>{0x03, 0xFF, 0xC0, 0xC0}));
    EXPECT_EQ(updates(), (std::vector<Update>{{0, 0x03}, {80, 0x03}, {1, 0xC0}, {81, 0xC0}}));
}

TEST_F(LibraryTest, SquarefillWithinOneByteColumn) {
    start_log();
    squarefill(12, 5, 10, 7);
    EXPECT_EQ(bit_masks(), std::vector<uint8_t>{0x38});
    EXPECT_EQ(updates(), (std::vector<Update>{{401, 0x38}, {481, 0x38}, {561, 0x38}}));
}

TEST_F(LibraryTest, SquarefillWholeScreen) {
    setcolour(13);
    squarefill(0, 0, 639, 349);
    EXPECT_EQ(count_of(13), 224000L);
}

TEST_F(LibraryTest, GetpixelReadsPlanes3To0AndLeavesReadMapSelectAt0) {
    for (int c = 0; c < 16; ++c) ega_probe().set_pixel(support::PAGE0, 300 + c, 200, uint8_t(c));
    for (int c = 0; c < 16; ++c) {
        start_log();
        EXPECT_EQ(getpixel(int16_t(300 + c), 200), c);
        EXPECT_EQ(gc_writes(), (std::vector<GcWrite>{{4, 3}, {4, 2}, {4, 1}, {4, 0}, {4, 0}}));
    }
    EXPECT_EQ(ega_probe().gc(4), 0);
}

TEST_F(LibraryTest, GetpixelOnADrawnPixelOfColour9) {
    setbitmask(0x55);
    setcolour(9);
    plotpixel(77, 33);
    EXPECT_EQ(getpixel(77, 33), 9);
    EXPECT_EQ(getpixel(78, 33), 0);
    EXPECT_EQ(ega_probe().gc(8), 0x04) << "getpixel leaves the Bit Mask";
    EXPECT_EQ(ega_probe().gc(0), 9) << "and the drawing colour";
}

TEST_F(LibraryTest, GetpixelReadsTheDrawingPage) {
    ega_probe().set_pixel(support::PAGE1, 5, 5, 11);
    usepage(1);
    EXPECT_EQ(getpixel(5, 5), 11);
    usepage(0);
    EXPECT_EQ(getpixel(5, 5), 0);
}

TEST_F(LibraryTest, TrypixelReturnsThePixelsBitWhenTheColourMatches) {
    ega_probe().set_pixel(support::PAGE0, 2, 0, 6);
    ega_probe().set_pixel(support::PAGE0, 3, 0, 6);
    for (int c = 0; c < 16; ++c) {
        start_log();
        EXPECT_EQ(trypixel(2, 0, uint8_t(c)), c == 6 ? 0x20 : 0) << "colour " << c;
        EXPECT_EQ(gc_writes(),
                  (std::vector<GcWrite>{{5, 8}, {2, uint8_t(c)}, {7, 0x0F}, {5, 0}, {2, 0}}));
    }
    EXPECT_EQ(ega_probe().gc(5), 0);
    EXPECT_EQ(ega_probe().gc(2), 0);
    EXPECT_EQ(ega_probe().gc(7), 0x0F);
    EXPECT_EQ(trypixel(7, 0, 0), 0x01);
}

}  // namespace
