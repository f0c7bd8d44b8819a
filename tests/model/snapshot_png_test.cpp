// Snapshots as PNG files, whatever the picture: libpng reads them back as the
// displayed picture, and zlib inflates their picture data to the displayed
// rows (which checks its Adler-32 too).
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "display.h"
#include "png_file.h"
#include "png_io.h"
#include "scratch_dir.h"
#include "video.h"
#include "video_fixture.h"

using support::AdapterTest;

namespace {

constexpr int ROW = 1 + host::SCREEN_W / 2;

uint32_t be32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
           uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}

// The file's picture data (its IDAT chunks together), inflated by zlib.
// Every chunk's CRC is checked on the way.
::testing::AssertionResult inflate_picture(const std::string& file, std::vector<uint8_t>* raw) {
    std::string data;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t n = be32(file, at);
        if (at + 12 + n > file.size())
            return ::testing::AssertionFailure() << "a chunk runs past the end";
        const std::string type = file.substr(at + 4, 4);
        const uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(file.data() + at + 4), n + 4));
        if (crc != be32(file, at + 8 + n))
            return ::testing::AssertionFailure() << "the CRC of " << type;
        if (type == "IDAT") data += file.substr(at + 8, n);
        at += 12 + n;
    }
    raw->assign(ROW * host::SCREEN_H + 1, 0);
    uLongf n = raw->size();
    const int z =
        uncompress(raw->data(), &n, reinterpret_cast<const Bytef*>(data.data()), data.size());
    if (z != Z_OK) return ::testing::AssertionFailure() << "zlib says " << z;
    raw->resize(n);
    return ::testing::AssertionSuccess();
}

// The rows that the snapshot should hold: filter byte 2 (each byte less the
// one above it, zeros above the first row), then the nibbles so filtered.
std::vector<uint8_t> displayed_rows() {
    std::vector<uint8_t> pixels(ROW * host::SCREEN_H, 0);
    uint8_t colours[16];
    host::displayed_nibbles(pixels.data() + 1, ROW, colours);
    std::vector<uint8_t> raw(pixels.size());
    for (int y = 0; y < host::SCREEN_H; ++y) {
        raw[y * ROW] = 2;
        for (int i = 1; i < ROW; ++i)
            raw[y * ROW + i] = uint8_t(pixels[y * ROW + i] - (y ? pixels[(y - 1) * ROW + i] : 0));
    }
    return raw;
}

uint8_t noise(uint32_t i) { return uint8_t((i * 2654435761u) >> 17); }

class SnapshotTest : public AdapterTest {
protected:
    void paint(uint8_t (*colour)(int x, int y)) {
        for (int y = 0; y < host::SCREEN_H; ++y)
            for (int x = 0; x < host::SCREEN_W; ++x)
                ega_probe().set_pixel(0, x, y, colour(x, y) & 15);
    }
    void expect_reads_back(const std::string& what) {
        ScratchDir dir;
        std::string error;
        ASSERT_TRUE(host::write_snapshot_png(dir / "shot.png", &error)) << error;
        std::vector<uint8_t> raw;
        ASSERT_TRUE(inflate_picture(read_host_file(dir / "shot.png"), &raw)) << what;
        EXPECT_TRUE(raw == displayed_rows()) << what << ": the rows inflate to another picture";
        std::vector<uint8_t> expected, rgb;
        support::displayed_rgb(&expected);
        int w = 0, h = 0;
        ASSERT_TRUE(support::read_png_rgb(dir / "shot.png", &rgb, &w, &h, &error))
            << what << ": " << error;
        EXPECT_EQ(w, host::SCREEN_W);
        EXPECT_EQ(h, host::SCREEN_H);
        EXPECT_TRUE(rgb == expected) << what << ": libpng reads back another picture";
    }
};

TEST_F(SnapshotTest, ReadsBackWhateverThePicture) {
    struct Case {
        const char* what;
        uint8_t (*colour)(int x, int y);
    } cases[] = {
        {"all black", [](int, int) { return uint8_t(0); }},
        {"all one colour", [](int, int) { return uint8_t(9); }},
        {"noise", [](int x, int y) { return noise(uint32_t(y * 640 + x)); }},
        {"bands of repeated noise rows",
         [](int x, int y) { return noise(uint32_t(y / 37 * 640 + x)); }},
        {"noise rows repeated but for one pixel",
         [](int x, int y) { return x == (y * 13) % 640 ? uint8_t(y) : noise(uint32_t(x)); }},
        {"runs across the row ends",
         [](int x, int y) {
             return x < 60 || x >= 600 ? uint8_t(y / 2) : noise(uint32_t(y * 640 + x));
         }},
        {"two pixels of a colour, then others",
         [](int x, int y) { return uint8_t(x / 2 % 3 == 0 ? 4 : x + y); }},
        {"vertical stripes", [](int x, int) { return uint8_t(x / 8); }},
        {"one pixel in each row", [](int x, int y) { return uint8_t(x == y ? 15 : 1); }},
    };
    for (const Case& c : cases) {
        paint(c.colour);
        expect_reads_back(c.what);
    }
}

// The display start near the end of the planes: rows that wrap around to
// offset 0 part-way. Planes in stretches of 80 bytes, one in five noise and
// the others one colour, so that some rows repeat the row above and others
// do not, on both sides of the wrap.
TEST_F(SnapshotTest, ReadsBackWhenThePictureWrapsAroundThePlanes) {
    for (uint32_t off = 0; off < 0x10000; ++off)
        for (int p = 0; p < 4; ++p)
            ega_probe().set_plane_byte(p, uint16_t(off),
                                       off / 80 % 5 ? uint8_t(p * 0x55) : noise(off * 4 + p));
    port_out(0x3D4, 0x0C);
    port_out(0x3D5, 0xFF);
    port_out(0x3D4, 0x0D);
    port_out(0x3D5, 0x20);  // 0xFF20: row 2 runs from 0xFFC0 over the end
    expect_reads_back("display start FF20h");
}

TEST_F(SnapshotTest, ReadsBackBlanked) {
    paint([](int x, int y) { return uint8_t(x * y); });
    port_in(0x3DA);
    port_out(0x3C0, 0);  // address with bit 5 clear: blanked
    expect_reads_back("blanked");
}

}  // namespace
