// The font table, 8x8 text and the smoothed 16x16 enlargement.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "ega.h"
#include "shell.h"
#include "video_fixture.h"

using support::LibraryTest;
using support::Point;

namespace {

const std::string GENFONT = std::string(TEST_SOURCE_DIR) + "/../tools/genfont.py";

// The installer's own glyphs, which replace those of the code page 437 font:
// the OWN_GLYPHS lines of tools/genfont.py, code -> "R0 R1 ... R7".
std::map<int, std::string> own_glyphs() {
    std::ifstream in(GENFONT);
    std::map<int, std::string> glyphs;
    const std::regex line("^ +0x([0-9A-F]{2}): \"([0-9A-F ]{23})\",$");
    std::smatch m;
    for (std::string l; std::getline(in, l);)
        if (std::regex_match(l, m, line)) glyphs[std::stoi(m[1], nullptr, 16)] = m[2];
    return glyphs;
}
const std::map<int, std::string> OWN_GLYPHS = own_glyphs();

// Builds the expected table in memory by laying the own glyphs over the font file, then compares
// it with CHARSET byte by byte. A glyph takes 8 bytes, one per row, so code c starts at 8 * c and
// 256 codes make 2048 bytes.
TEST(Charset, IsTheCodePage437FontWithTheOwnGlyphsInstead) {
    // A std::map drops a repeated key without a word, so the count catches a code that is listed
    // twice.
    ASSERT_EQ(OWN_GLYPHS.size(), 58u);
    const std::string font_file = std::string(DATA_DIR) + "/cp437-8x8.bin";
    std::ifstream in(font_file, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read the font file " << font_file;
    // The extra parentheses keep this from being parsed as the declaration of a function.
    std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(font.size(), 2048u);
    for (const auto& g : OWN_GLYPHS) {
        std::istringstream rows(g.second);
        for (int r = 0; r < 8; ++r) {
            int v;
            // Read into an int, as >> into a char type would take a single character: "7C" has to
            // become 124, not '7'.
            rows >> std::hex >> v;
            font[8 * g.first + r] = char(v);
        }
    }
    int replaced_differ = 0;
    for (int c = 0; c < 256; ++c) {
        for (int r = 0; r < 8; ++r)
            ASSERT_EQ(CHARSET[8 * c + r], uint8_t(font[8 * c + r])) << "code " << c << " row " << r;
    }
    // The replacements really differ from the font they replace.
    in.seekg(0);
    // Read a second time, because the copy in `font` now holds the replacements.
    std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& g : OWN_GLYPHS)
        replaced_differ += original.compare(8 * g.first, 8, font, 8 * g.first, 8) != 0;
    EXPECT_EQ(replaced_differ, 58);
}

// The committed table is what the generator writes from the font and the glyphs.
TEST(Charset, IsWhatGenfontWrites) {
    int status = -1;
    std::string out = shell("python3 " + GENFONT + " --check 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
}

// The set pixels of glyph `ch` drawn with its corner at (x, y).
std::vector<Point> glyph_pixels(uint8_t ch, int x, int y) {
    // The highest bit of a row byte is its leftmost pixel, so 0x80 >> c tests column c.
    std::vector<Point> out;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (CHARSET[8 * ch + r] & (0x80 >> c)) out.push_back({x + c, y + r});
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(LibraryTest, GputcharPaintsOnlyTheGlyphsSetPixels) {
    fill(1);
    std::vector<uint8_t> before = snapshot();
    setcolour(14);
    // x = 101 is not a multiple of 8, so the 8-pixel cell spans two bytes of screen memory and
    // both parts of each row are tested.
    gputchar(101, 50, 'W');
    EXPECT_EQ(changed(before, snapshot()), glyph_pixels('W', 101, 50));
    for (const Point& p : glyph_pixels('W', 101, 50)) EXPECT_EQ(pixel(p.x, p.y), 14);
}

TEST_F(LibraryTest, GputcharOfBlankCodesChangesNothing) {
    for (uint8_t ch : {0, 32}) {
        start_log();
        gputchar(10, 10, ch);
        EXPECT_TRUE(updates().empty()) << "code " << int(ch);
    }
}

TEST_F(LibraryTest, TextOfAnEmptyStringDrawsNothing) {
    start_log();
    text(0, 0, "");
    EXPECT_TRUE(ega_probe().log().empty());
}

TEST_F(LibraryTest, TextPutsEachCharacter8PixelsFurther) {
    text(0, 0, "AB");
    std::vector<Point> expected = glyph_pixels('A', 0, 0);
    for (const Point& p : glyph_pixels('B', 8, 0)) expected.push_back(p);
    // Joining two sorted lists does not give a sorted one, since both glyphs cover the same rows.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pixels_of(7), expected);
}

TEST_F(LibraryTest, TextTakesBytesAsUnsignedCodes) {
    // Both codes are above 0x7F. Where char is signed, 0x80 would turn into -128 and index in
    // front of the font table unless it is converted to unsigned first.
    text(16, 16, "\x80\xFD");
    std::vector<Point> expected = glyph_pixels(0x80, 16, 16);
    for (const Point& p : glyph_pixels(0xFD, 24, 16)) expected.push_back(p);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pixels_of(7), expected);
}

// Takes its list by value, so a braced list can be passed straight in and a caller's own vector
// keeps its order.
std::vector<Point> sorted(std::vector<Point> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The bits become the 2x2 blocks at (0, 0) and (2, 2), which touch only at a corner. The pixels
// (1, 2) and (2, 1) fill both sides of that corner, so 8 pixels become 10.
TEST_F(LibraryTest, BigglyphOfTwoDiagonalBitsJoinsThemWithTwoPixels) {
    const uint8_t glyph[8] = {0x80, 0x40, 0, 0, 0, 0, 0, 0};
    bigglyph(glyph, 0, 0);
    EXPECT_EQ(
        pixels_of(7),
        sorted({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 2}, {3, 2}, {2, 3}, {3, 3}, {1, 2}, {2, 1}}));
}

TEST_F(LibraryTest, BigglyphSetsEachBlockInRowOrder) {
    const uint8_t glyph[8] = {0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00};
    start_log();
    bigglyph(glyph, 100, 40);
    // Row 3, column 3 lands at (100 + 6, 40 + 6). A lone bit has no diagonal neighbour, so nothing
    // is added to its four pixels.
    EXPECT_EQ(plotted(), (std::vector<Point>{{106, 46}, {107, 46}, {106, 47}, {107, 47}}));
}

TEST_F(LibraryTest, BigcharOfTheLetterA) {
    fill(2);
    std::vector<uint8_t> before = snapshot();
    setcolour(15);
    bigchar('A', 0, 0);
    std::vector<Point> expected;
    // Written out here rather than taken from CHARSET, so the expected picture does not depend on
    // the table.
    const uint8_t rows[8] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (rows[r] & (0x80 >> c))
                for (Point p : {Point{2 * c, 2 * r}, Point{2 * c + 1, 2 * r},
                                Point{2 * c, 2 * r + 1}, Point{2 * c + 1, 2 * r + 1}})
                    expected.push_back(p);
    // The rows hold 28 set bits, each of them a block of four pixels.
    ASSERT_EQ(expected.size(), 112u);
    // The joining pixels that no block covers already. The bits at column 2, row 0 and column 1,
    // row 1 are diagonal neighbours: their corner needs (3, 1) and (4, 2), but (4, 2) belongs to
    // the block of column 2, row 1, so only (3, 1) is listed.
    for (Point p : {Point{3, 1}, Point{8, 1}, Point{1, 3}, Point{10, 3}, Point{4, 4}, Point{7, 4},
                    Point{4, 7}, Point{7, 7}, Point{4, 10}, Point{7, 10}})
        expected.push_back(p);
    std::vector<Point> got = changed(before, snapshot());
    EXPECT_EQ(got, sorted(expected));
    EXPECT_EQ(got.size(), 122u);
    // The letter uses columns 0 to 5 and rows 0 to 6, and smoothing must not reach beyond that
    // doubled area.
    for (const Point& p : got) {
        EXPECT_LT(p.x, 12);
        EXPECT_LT(p.y, 14);
    }
}

// None of these glyphs has a true diagonal pair, so each bit must give exactly four pixels. The
// first three would gain joining pixels if the search for neighbours wrapped round to the opposite
// edge; the last has neighbours side by side only.
TEST_F(LibraryTest, BigglyphNeverLooksAcrossTheGlyphBorder) {
    struct Case {
        const char* what;
        uint8_t rows[8];
    } cases[] = {
        {"column 0 with column 7 below", {0x80, 0x01, 0, 0, 0, 0, 0, 0}},
        {"column 7 with column 0 below", {0x01, 0x80, 0, 0, 0, 0, 0, 0}},
        {"top row and bottom row", {0x40, 0, 0, 0, 0, 0, 0, 0xA0}},
        {"left and right neighbours only", {0, 0, 0, 0x5A, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // count_of() counts by colour, so pixels left from the case before would be counted too.
        SetUp();
        int bits = 0;
        // Shifts bind tighter than &, so this adds (r >> b) & 1: the row 0x5A counts 4 bits and
        // has to give 16 pixels.
        for (uint8_t r : c.rows)
            for (int b = 0; b < 8; ++b) bits += r >> b & 1;
        bigglyph(c.rows, 200, 100);
        EXPECT_EQ(count_of(7), 4L * bits) << c.what;
    }
}

TEST_F(LibraryTest, BigtextPutsEachCharacter16PixelsFurther) {
    const char* title = "3Dfx";
    bigtext(40, 60, title);
    std::vector<uint8_t> got = snapshot();
    // Starts again on a fresh screen, so that single characters set 16 pixels apart can be
    // compared with the whole string.
    SetUp();
    for (int i = 0; i < 4; ++i) bigchar(uint8_t(title[i]), int16_t(40 + 16 * i), 60);
    EXPECT_EQ(changed(got, snapshot()), std::vector<Point>{});
    std::vector<Point> pixels = pixels_of(7);
    // Both start outside the screen. Two blank pictures would also be equal above, but then
    // `right` stays -1 and the last check fails.
    int left = 640, right = -1;
    for (const Point& p : pixels) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
    }
    EXPECT_GE(left, 40);
    EXPECT_LT(right, 40 + 64);
    EXPECT_GE(right, 40 + 48) << "the fourth character lies in the fourth cell";
}

TEST_F(LibraryTest, BigtextOfAnEmptyStringDrawsNothing) {
    start_log();
    bigtext(0, 0, "");
    EXPECT_TRUE(ega_probe().log().empty());
}

}  // namespace
