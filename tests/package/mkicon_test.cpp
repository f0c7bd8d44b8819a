// mkicon, which cuts the icon out of the title screen's snapshot: the
// rectangle it takes, and the averaging when it shrinks or enlarges it.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "png_file.h"
#include "scratch_dir.h"
#include "shell.h"

namespace {

using Rgb = std::array<int, 3>;
const Rgb R = {255, 0, 0}, B = {0, 0, 255}, K = {0, 0, 0}, W = {255, 255, 255}, G = {0, 255, 0};

// An 8 x 4 snapshot: green all round a 6 x 2 rectangle at (1, 1) whose top
// row is red then blue, three pixels each, and whose bottom row is black
// then white. Green in an icon means the tool took the wrong pixels.
std::string write_snapshot(const ScratchDir& scratch) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            Rgb c = G;
            if (y >= 1 && y <= 2 && x >= 1 && x <= 6)
                c = y == 1 ? (x <= 3 ? R : B) : (x <= 3 ? K : W);
            rgb.insert(rgb.end(), c.begin(), c.end());
        }
    std::string error;
    EXPECT_TRUE(support::write_png_rgb(scratch / "snap.png", rgb.data(), 8, 4, &error)) << error;
    return scratch / "snap.png";
}

struct Case {
    int size;
    std::vector<std::vector<Rgb>> rows;
};

TEST(MkIcon, AveragesThePixelsThatEachIconPixelCovers) {
    if (!WITH_ICONS) GTEST_SKIP() << "mkicon is not built (libpng is missing)";
    ScratchDir scratch;
    const std::string snap = write_snapshot(scratch);
    const Rgb RK = {128, 0, 0}, BW = {128, 128, 255}, RB = {128, 0, 128}, KW = {128, 128, 128},
              ALL = {128, 64, 128};
    const Case cases[] = {
        {1, {{ALL}}},
        {2, {{R, B}, {K, W}}},
        {3, {{R, RB, B}, {RK, ALL, BW}, {K, KW, W}}},
        {4, {{R, R, B, B}, {R, R, B, B}, {K, K, W, W}, {K, K, W, W}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        int status = -1;
        std::string out = shell(std::string(TEST_BINARY_DIR "/tools/mkicon ") + snap + " 1 1 6 2 " +
                                    std::to_string(c.size) + " " + (scratch / "icon.png") + " 2>&1",
                                &status);
        ASSERT_EQ(status, 0) << out;
        std::vector<uint8_t> rgb;
        int width = 0, height = 0;
        std::string error;
        ASSERT_TRUE(support::read_png_rgb(scratch / "icon.png", &rgb, &width, &height, &error))
            << error;
        ASSERT_EQ(width, c.size);
        ASSERT_EQ(height, c.size);
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                // A half-way mix may round either way.
                const uint8_t* p = &rgb[(static_cast<size_t>(y) * c.size + x) * 3];
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(p[k], c.rows[y][x][k], 1)
                        << "channel " << k << " at " << x << ", " << y;
            }
    }
}

TEST(MkIcon, RefusesARectangleBeyondTheSnapshot) {
    if (!WITH_ICONS) GTEST_SKIP() << "mkicon is not built (libpng is missing)";
    ScratchDir scratch;
    const std::string snap = write_snapshot(scratch);
    for (const char* rect : {"3 1 6 2", "1 3 6 2", "0 0 0 2"}) {
        SCOPED_TRACE(rect);
        int status = -1;
        std::string out = shell(std::string(TEST_BINARY_DIR "/tools/mkicon ") + snap + " " + rect +
                                    " 16 " + (scratch / "icon.png") + " 2>&1",
                                &status);
        EXPECT_NE(status, 0);
        EXPECT_NE(out.find("mkicon: "), std::string::npos) << out;
        EXPECT_FALSE(scratch.exists("icon.png"));
    }
}

}  // namespace
