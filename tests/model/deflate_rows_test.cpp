// The snapshots' zlib stream (RowDeflater): whatever the rows, zlib inflates
// it back to the same bytes, and its Adler-32 holds (zlib checks it).
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "deflate_rows.h"

namespace {

// Rows of one width, as one picture.
struct Picture {
    uint32_t width;
    std::vector<std::vector<uint8_t>> rows;
};

// The stream of the picture's rows, each row given with the one before it; a
// row equal to the one above is marked so only when `tell_same`.
std::vector<uint8_t> deflate(const Picture& p, bool tell_same) {
    std::vector<uint8_t> out(host::RowDeflater::bound(p.width, uint32_t(p.rows.size())));
    host::RowDeflater d(out.data(), p.width);
    for (size_t y = 0; y < p.rows.size(); ++y) {
        const uint8_t* above = y ? p.rows[y - 1].data() : nullptr;
        d.add_row(p.rows[y].data(), above, tell_same && y && p.rows[y] == p.rows[y - 1]);
    }
    out.resize(d.finish());
    return out;
}

void expect_inflates_back(const Picture& p, const std::string& what) {
    std::vector<uint8_t> all;
    for (const auto& r : p.rows) all.insert(all.end(), r.begin(), r.end());
    for (bool tell_same : {true, false}) {
        const std::vector<uint8_t> z = deflate(p, tell_same);
        ASSERT_LE(z.size(), host::RowDeflater::bound(p.width, uint32_t(p.rows.size()))) << what;
        std::vector<uint8_t> back(all.size() + 1);
        uLongf n = back.size();
        ASSERT_EQ(uncompress(back.data(), &n, z.data(), z.size()), Z_OK)
            << what << (tell_same ? "" : ", equal rows not marked");
        back.resize(n);
        ASSERT_TRUE(back == all) << what << ": inflates to other bytes";
    }
}

Picture filled(uint32_t width, uint32_t height, uint8_t v) {
    return {width, std::vector<std::vector<uint8_t>>(height, std::vector<uint8_t>(width, v))};
}

// Bytes that seldom repeat, over all 256 values (the 9-bit literals too).
uint8_t noise(uint32_t i) { return uint8_t((i * 2654435761u) >> 13); }

TEST(RowDeflater, OneValueEverywhere) {
    // One row, one long run that crosses every row end, at every width that
    // is a row of its own or fits into the 8-byte steps differently; the
    // largest is deflate's largest distance, over 2 MiB in all, far enough
    // for the Adler-32 sums to be reduced on the way.
    for (uint32_t width : {1u, 2u, 3u, 7u, 8u, 9u, 258u, 321u, 32768u})
        for (uint8_t v : {uint8_t(0), uint8_t(0xFF)})
            expect_inflates_back(filled(width, width == 32768 ? 70 : 40, v),
                                 "width " + std::to_string(width) + ", value " + std::to_string(v));
}

TEST(RowDeflater, RunsOfEveryLengthAroundTheLongestMatch) {
    // In one wide row and across the ends of narrow ones: a run of n, then
    // another value, for n around 3 (the shortest match) and around 258 and
    // 516 (one and two of the longest).
    for (uint32_t width : {321u, 100u, 5u}) {
        Picture p{width, {}};
        std::vector<uint8_t> bytes;
        uint8_t v = 1;
        for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 256u, 257u, 258u, 259u, 260u, 261u, 262u, 515u, 516u, 517u, 518u, 519u}) {
            bytes.insert(bytes.end(), n, v);
            v = uint8_t(v * 37 + 11);
        }
        bytes.resize((bytes.size() + width - 1) / width * width, 0x90);
        for (size_t at = 0; at < bytes.size(); at += width)
            p.rows.emplace_back(bytes.begin() + at, bytes.begin() + at + width);
        expect_inflates_back(p, "width " + std::to_string(width));
    }
}

TEST(RowDeflater, RowsAgainstTheRowAbove) {
    // Each case: how row y differs from row y - 1 (none: repeated; noise
    // everywhere: nothing to copy), in runs of repeated rows long enough for
    // copies of more than 32 KiB.
    struct Case {
        const char* what;
        bool (*differs)(uint32_t x, uint32_t y, uint32_t width);
    } cases[] = {
        {"noise", [](uint32_t, uint32_t, uint32_t) { return true; }},
        {"first byte only", [](uint32_t x, uint32_t, uint32_t) { return x == 0; }},
        {"last byte only", [](uint32_t x, uint32_t, uint32_t w) { return x == w - 1; }},
        {"one byte in every 9", [](uint32_t x, uint32_t y, uint32_t) { return (x + y) % 9 == 0; }},
        {"every other byte", [](uint32_t x, uint32_t y, uint32_t) { return (x + y) % 2 == 0; }},
        {"two bytes then four the same", [](uint32_t x, uint32_t, uint32_t) { return x % 6 < 2; }},
        {"every 3rd row repeats the one above", [](uint32_t, uint32_t y, uint32_t) { return y % 3 != 0; }},
        {"rows 5 to 120 repeat", [](uint32_t, uint32_t y, uint32_t) { return y < 5 || y > 120; }},
    };
    for (const Case& c : cases)
        for (uint32_t width : {1u, 3u, 8u, 13u, 321u}) {
            Picture p{width, {}};
            std::vector<uint8_t> row(width);
            for (uint32_t i = 0; i < width; ++i) row[i] = noise(i);
            for (uint32_t y = 0; y < 130; ++y) {
                for (uint32_t x = 0; x < width; ++x)
                    if (y == 0 || c.differs(x, y, width)) row[x] = noise(y * width + x + 7);
                p.rows.push_back(row);
            }
            expect_inflates_back(p, std::string(c.what) + ", width " + std::to_string(width));
        }
}

TEST(RowDeflater, RunsAndCopiesThatMeetAtTheRowEnds) {
    // Rows of a background value with a few bytes of another at either end:
    // runs that reach the end of a row and go on into the next one or stop
    // at its first byte, copies of the row above that do the same.
    for (uint32_t width : {4u, 9u, 321u}) {
        Picture p{width, {}};
        for (uint32_t y = 0; y < 60; ++y) {
            std::vector<uint8_t> row(width, uint8_t(y / 7 % 2 ? 0x99 : 0));
            if (y % 5 == 1) row[0] = 0x77;
            if (y % 4 == 2) row[width - 1] = 0xF0;
            if (y % 6 == 3 && width > 2) row[width - 2] = row[width - 1] = 0x0F;
            p.rows.push_back(row);
        }
        expect_inflates_back(p, "width " + std::to_string(width));
    }
}

}  // namespace
