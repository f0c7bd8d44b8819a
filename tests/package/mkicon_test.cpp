// mkicon, which cuts the icon out of the title screen's snapshot: the
// rectangle it takes, the averaging when it shrinks or enlarges it, and the
// Windows icon file that holds several sizes.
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

unsigned le16(const std::string& b, size_t at) {
    return uint8_t(b[at]) | unsigned(uint8_t(b[at + 1])) << 8;
}
uint32_t le32(const std::string& b, size_t at) {
    return le16(b, at) | uint32_t(le16(b, at + 2)) << 16;
}

// An .ico of several sizes: one entry a size, in the order given, each
// naming its width and height (256 as 0) and a PNG image of that size with
// the pixels that mkicon writes into a PNG file of it alone.
TEST(MkIcon, AnIconFileHoldsEachSizeAsItsPngWouldBe) {
    if (!WITH_ICONS) GTEST_SKIP() << "mkicon is not built (libpng is missing)";
    ScratchDir scratch;
    const std::string snap = write_snapshot(scratch);
    const std::string tool = TEST_BINARY_DIR "/tools/mkicon ";
    const int sizes[] = {3, 1, 256, 4};
    int status = -1;
    std::string out =
        shell(tool + snap + " 1 1 6 2 3,1,256,4 " + (scratch / "icon.ico") + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    const std::string ico = scratch.read("icon.ico");
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(le16(ico, 0), 0u);
    EXPECT_EQ(le16(ico, 2), 1u) << "not an icon";
    ASSERT_EQ(le16(ico, 4), 4u);
    ASSERT_GE(ico.size(), 6u + 16 * 4);
    for (size_t i = 0; i < 4; ++i) {
        const int size = sizes[i];
        SCOPED_TRACE("size " + std::to_string(size));
        const size_t entry = 6 + 16 * i;
        EXPECT_EQ(uint8_t(ico[entry]), size & 0xFF);
        EXPECT_EQ(uint8_t(ico[entry + 1]), size & 0xFF);
        EXPECT_EQ(le16(ico, entry + 4), 1u);
        EXPECT_EQ(le16(ico, entry + 6), 32u);
        const uint32_t length = le32(ico, entry + 8), offset = le32(ico, entry + 12);
        ASSERT_LE(size_t(offset) + length, ico.size());
        scratch.write("entry.png", ico.substr(offset, length));
        out = shell(tool + snap + " 1 1 6 2 " + std::to_string(size) + " " +
                        (scratch / "alone.png") + " 2>&1",
                    &status);
        ASSERT_EQ(status, 0) << out;
        std::vector<uint8_t> got, want;
        int w = 0, h = 0, ww = 0, wh = 0;
        std::string error;
        ASSERT_TRUE(support::read_png_rgb(scratch / "entry.png", &got, &w, &h, &error)) << error;
        ASSERT_TRUE(support::read_png_rgb(scratch / "alone.png", &want, &ww, &wh, &error)) << error;
        EXPECT_EQ(w, size);
        EXPECT_EQ(h, size);
        EXPECT_TRUE(got == want) << "the icon's image differs from the PNG of that size";
    }
}

TEST(MkIcon, RefusesSizesThatItsFilesCannotHold) {
    if (!WITH_ICONS) GTEST_SKIP() << "mkicon is not built (libpng is missing)";
    ScratchDir scratch;
    const std::string snap = write_snapshot(scratch);
    for (const char* args :
         {"16,257 icon.ico", "16,32 icon.png", "16,,32 icon.ico", "16,0 icon.ico"}) {
        SCOPED_TRACE(args);
        int status = -1;
        std::string out = shell("cd " + scratch.path() + " && " TEST_BINARY_DIR "/tools/mkicon " +
                                    snap + " 1 1 6 2 " + args + " 2>&1",
                                &status);
        EXPECT_NE(status, 0);
        EXPECT_NE(out.find("mkicon: "), std::string::npos) << out;
        EXPECT_FALSE(scratch.exists("icon.ico"));
        EXPECT_FALSE(scratch.exists("icon.png"));
    }
}

}  // namespace
