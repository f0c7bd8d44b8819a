// The adapter's attribute controller, display output, vertical retrace and
// video BIOS.
#include <gtest/gtest.h>

#include <vector>

#include "display.h"
#include "machine_time.h"
#include "pc.h"
#include "png_file.h"
#include "png_io.h"
#include "scratch_dir.h"
#include "video.h"
#include "video_fixture.h"

using support::AdapterTest;

namespace {

std::vector<uint8_t> frame() {
    std::vector<uint8_t> f(host::SCREEN_W * host::SCREEN_H);
    host::displayed_frame(f.data());
    return f;
}

// Moves time to `us` past the start of the next frame.
void go_to_next_frame_plus(uint64_t us) {
    uint64_t next = host::ega_frame_start_us(host::ega_frame_at(host::now_us()) + 1);
    host::wait_until_us(next + us);
}

TEST_F(AdapterTest, DefaultPaletteShowsEachColourIndex) {
    for (int c = 0; c < 16; ++c) ega_probe().set_pixel(0, c, 0, uint8_t(c));
    std::vector<uint8_t> f = frame();
    const uint8_t expected[16] = {0,    1,    2,    3,    4,    5,    0x14, 7,
                                  0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(f[c], expected[c]) << "colour " << c;
        EXPECT_EQ(host::EGA_DEFAULT_PALETTE[c], expected[c]);
    }
}

TEST_F(AdapterTest, ColourValuesToRgb) {
    struct Case {
        uint8_t value;
        uint32_t rgb;
    } cases[] = {{0x00, 0x000000}, {0x01, 0x0000AA}, {0x02, 0x00AA00}, {0x04, 0xAA0000},
                 {0x07, 0xAAAAAA}, {0x14, 0xAA5500}, {0x38, 0x555555}, {0x39, 0x5555FF},
                 {0x3C, 0xFF5555}, {0x3F, 0xFFFFFF}, {0x08, 0x000055}, {0x20, 0x550000}};
    for (const Case& c : cases) EXPECT_EQ(host::ega_colour_rgb(c.value), c.rgb) << int(c.value);
}

TEST_F(AdapterTest, AttributeAddressWithBit5ClearBlanksUntilBit5IsSetAgain) {
    ega_probe().set_pixel(0, 0, 0, 9);
    port_in(0x3DA);
    port_out(0x3C0, 9);  // address, bit 5 clear
    EXPECT_TRUE(ega().blanked());
    for (uint8_t v : frame()) ASSERT_EQ(v, 0);
    port_out(0x3C0, 0x2A);  // data
    EXPECT_EQ(ega().attr(9), 0x2A);
    port_out(0x3C0, 0x20);  // address again, bit 5 set
    EXPECT_FALSE(ega().blanked());
    EXPECT_EQ(frame()[0], 0x2A);
    EXPECT_EQ(frame()[1], 0);
}

TEST_F(AdapterTest, AttributeWritesAlternateAndStatusReadResetsToAddress) {
    port_in(0x3DA);
    port_out(0x3C0, 3);  // address
    EXPECT_TRUE(ega_probe().attr_expects_data());
    port_in(0x3DA);  // back to address
    EXPECT_FALSE(ega_probe().attr_expects_data());
    port_out(0x3C0, 4);     // address 4, not data for register 3
    port_out(0x3C0, 0x11);  // data for register 4
    port_out(0x3C0, 0x20);
    EXPECT_EQ(ega().attr(3), 0x03);
    EXPECT_EQ(ega().attr(4), 0x11);
    EXPECT_FALSE(ega().blanked()) << "0x20 was taken as an address";
    EXPECT_TRUE(ega_probe().attr_expects_data());
}

TEST_F(AdapterTest, PaletteRegistersTakeOnlySixBitsAndOnlyWhileHeldByTheProcessor) {
    port_in(0x3DA);
    port_out(0x3C0, 0x01);
    port_out(0x3C0, 0xFF);
    EXPECT_EQ(ega().attr(1), 0x3F);
    port_out(0x3C0, 0x22);  // register 2 with the palette given to the display
    port_out(0x3C0, 0x15);
    EXPECT_EQ(ega().attr(2), 0x02);
}

TEST_F(AdapterTest, DisplayStartFromTheCrtcAndFromBiosPageSelect) {
    ega_probe().set_pixel(support::PAGE1, 5, 0, 12);
    ega_probe().set_pixel(0x0050, 6, 0, 4);  // one line down from page 0
    port_out(0x3D4, 0x0C);
    port_out(0x3D5, 0x00);
    port_out(0x3D4, 0x0D);
    port_out(0x3D5, 0x50);
    EXPECT_EQ(frame()[6], 0x04);

    REGS r = {};
    r.x.ax = 0x0501;
    int10(&r);
    EXPECT_EQ(ega().display_start(), 0x8000);
    EXPECT_EQ(frame()[5], 0x3C);
    EXPECT_EQ(frame()[6], 0x00);
    r.x.ax = 0x0F00;
    int10(&r);
    EXPECT_EQ(r.h.bh, 1);
}

TEST_F(AdapterTest, TextModeShowsNothing) {
    ega_probe().set_pixel(0, 0, 0, 15);
    REGS r = {};
    r.x.ax = 0x0083;  // mode 03h, memory kept
    int10(&r);
    for (uint8_t v : frame()) ASSERT_EQ(v, 0);
}

TEST(EgaTiming, FramePeriodAndRetraceWindow) {
    EXPECT_EQ(host::ega_frame_start_us(0), 0u);
    EXPECT_EQ(host::ega_frame_start_us(1), 14286u);
    EXPECT_EQ(host::ega_frame_start_us(70), 1000000u);
    EXPECT_EQ(host::ega_frame_at(14285), 0u);
    EXPECT_EQ(host::ega_frame_at(14286), 1u);
    // Two scan lines of the 31.5 kHz display.
    EXPECT_EQ(host::EGA_RETRACE_US, 64u);
    EXPECT_TRUE(host::ega_in_retrace(14286));
    EXPECT_TRUE(host::ega_in_retrace(14286 + 63));
    EXPECT_FALSE(host::ega_in_retrace(14286 + 64));
    EXPECT_FALSE(host::ega_in_retrace(14285));
}

TEST_F(AdapterTest, StatusBit3DuringRetraceCostsTwoMicroseconds) {
    go_to_next_frame_plus(0);
    uint64_t t0 = host::now_us();
    EXPECT_EQ(port_in(0x3DA) & 0x08, 0x08);
    EXPECT_EQ(host::now_us(), t0 + 2);
    EXPECT_EQ(port_in(0x3DA) & 0x08, 0x08) << "a second read within the retrace still sees it";
}

TEST_F(AdapterTest, StatusOutsideRetraceReadsZeroAndMovesToTheNextRetrace) {
    go_to_next_frame_plus(5000);
    uint64_t frame_no = host::ega_frame_at(host::now_us());
    EXPECT_EQ(port_in(0x3DA), 0x00);
    EXPECT_EQ(host::now_us(), host::ega_frame_start_us(frame_no + 1));
    EXPECT_EQ(port_in(0x3DA) & 0x08, 0x08);
}

// A program that waits for the retrace to end, then for the next one.
TEST_F(AdapterTest, WaitingForTheRetraceToEndSeesItEnd) {
    go_to_next_frame_plus(0);
    uint64_t start = host::now_us();
    int reads = 0;
    while (port_in(0x3DA) & 0x08) ++reads;
    // 64 us of retrace at 2 us a read.
    EXPECT_EQ(reads, 32);
    EXPECT_EQ(host::now_us(), host::ega_frame_start_us(host::ega_frame_at(start) + 1));
    EXPECT_EQ(ega_probe().status_reads_in_retrace(), 32u);
}

// The graphics controller and the attribute controller are write-only on an
// EGA: a read returns nothing that was written (the bus floats), and leaves
// the registers and the attribute flip-flop as they were.
TEST_F(AdapterTest, GraphicsAndAttributeControllersCannotBeReadBack) {
    const uint8_t written[9] = {0x05, 0x0F, 0x03, 0x18, 0x02, 0x0A, 0x05, 0x01, 0x11};
    for (uint8_t i = 0; i < 9; ++i) {
        gc(i, written[i]);
        EXPECT_EQ(port_in(0x3CE), 0xFF) << "index of register " << int(i);
        EXPECT_EQ(port_in(0x3CF), 0xFF) << "register " << int(i);
        EXPECT_EQ(ega_probe().gc(i), written[i]) << "register " << int(i);
        EXPECT_EQ(ega_probe().gc_index(), i);
    }

    port_in(0x3DA);
    port_out(0x3C0, 0x05);  // address: palette register 5
    EXPECT_EQ(port_in(0x3C0), 0xFF);
    EXPECT_EQ(port_in(0x3C1), 0xFF);
    EXPECT_TRUE(ega_probe().attr_expects_data()) << "a read moved the flip-flop";
    port_out(0x3C0, 0x2A);
    EXPECT_EQ(port_in(0x3C1), 0xFF);
    EXPECT_EQ(ega().attr(5), 0x2A);
    port_out(0x3C0, 0x20);
    EXPECT_EQ(port_in(0x3C0), 0xFF);
    EXPECT_FALSE(ega().blanked());

    // Code that saves the bit mask by reading it back and restores it later
    // restores the float, not what was there.
    gc(8, 0x3C);
    port_out(0x3CE, 8);
    uint8_t saved = port_in(0x3CF);
    gc(8, 0x01);
    gc(8, saved);
    EXPECT_NE(ega_probe().gc(8), 0x3C);
}

TEST_F(AdapterTest, ModeSetClearsMemoryAndResetsRegisters) {
    for (uint16_t off : {0x0000, 0x4000, 0xFFFF}) put_planes(off, 1, 2, 3, 4);
    gc(0, 5);
    gc(1, 0x0F);
    gc(2, 3);
    gc(3, 0x18);
    gc(4, 2);
    gc(5, 0x0A);
    gc(7, 0x01);
    gc(8, 0x11);
    seq(2, 0x03);
    port_in(0x3DA);
    port_out(0x3C0, 0x06);
    port_out(0x3C0, 0x06);
    port_out(0x3C0, 0x20);
    REGS r = {};
    r.x.ax = 0x0501;
    int10(&r);

    r.x.ax = 0x0010;
    int10(&r);
    for (uint32_t off = 0; off < 0x10000; ++off)
        for (int p = 0; p < 4; ++p) ASSERT_EQ(ega_probe().plane_byte(p, uint16_t(off)), 0) << off;
    const uint8_t gc_after[9] = {0, 0, 0, 0, 0, 0, 0x05, 0x0F, 0xFF};
    for (int i = 0; i < 9; ++i) {
        if (i == 6) continue;  // Misc is stored, not used
        EXPECT_EQ(ega_probe().gc(i), gc_after[i]) << "register " << i;
    }
    EXPECT_EQ(ega_probe().map_mask(), 0x0F);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(ega().attr(c), host::EGA_DEFAULT_PALETTE[c]);
    EXPECT_FALSE(ega().blanked());
    EXPECT_EQ(ega().display_start(), 0);
    EXPECT_EQ(ega().page(), 0);
}

TEST_F(AdapterTest, ModeSetWithBit7KeepsMemory) {
    put_planes(0x1234, 1, 2, 3, 4);
    REGS r = {};
    r.x.ax = 0x0090;
    int10(&r);
    EXPECT_EQ(ega_probe().plane_byte(2, 0x1234), 3);
    EXPECT_EQ(ega().mode(), 0x10);
}

TEST_F(AdapterTest, GetModeReportsModeColumnsAndPageAndLeavesTheRest) {
    REGS r;
    r.x.ax = 0x0F00;
    r.x.bx = 0xAB12;
    r.x.cx = 0x1111;
    r.x.dx = 0x2222;
    r.x.si = 0x3333;
    r.x.di = 0x4444;
    int10(&r);
    EXPECT_EQ(r.h.al, 0x10);
    EXPECT_EQ(r.h.ah, 80);
    EXPECT_EQ(r.h.bh, 0);
    EXPECT_EQ(r.h.bl, 0x12);
    EXPECT_EQ(r.x.cx, 0x1111);
    EXPECT_EQ(r.x.dx, 0x2222);
    EXPECT_EQ(r.x.si, 0x3333);
    EXPECT_EQ(r.x.di, 0x4444);
}

TEST_F(AdapterTest, OtherBiosFunctionsChangeNothing) {
    ega_probe().set_pixel(0, 0, 0, 3);
    REGS r;
    r.x.ax = 0x1130;
    r.x.bx = 0x0300;
    r.x.cx = 0x5555;
    int10(&r);
    EXPECT_EQ(r.x.ax, 0x1130);
    EXPECT_EQ(r.x.bx, 0x0300);
    EXPECT_EQ(r.x.cx, 0x5555);
    EXPECT_EQ(ega().mode(), 0x10);
    EXPECT_EQ(ega_probe().pixel(0, 0, 0), 3);
}

TEST(EgaPowerOn, StartsInMode03) {
    host::video_reset();
    REGS r = {};
    r.x.ax = 0x0F00;
    int10(&r);
    EXPECT_EQ(r.h.al, 0x03);
    EXPECT_EQ(r.h.ah, 80);
    EXPECT_EQ(r.h.bh, 0);
}

}  // namespace

// The snapshot's 4-bit picture shows what displayed_frame shows, pixel for
// pixel: every colour at every bit position of a plane byte, with a changed
// palette register, a later display start, and blanked.
TEST_F(AdapterTest, NibblesShowTheDisplayedFrame) {
    for (int y = 0; y < host::SCREEN_H + 20; ++y)
        for (int x = 0; x < host::SCREEN_W; ++x)
            ega_probe().set_pixel(0, x, y, uint8_t((x * 7 + y * 3 + x / 8) & 15));
    enum Step { Default, Palette, Start, Blanked };
    for (Step step : {Default, Palette, Start, Blanked}) {
        if (step == Palette) {
            port_in(0x3DA);
            port_out(0x3C0, 5);
            port_out(0x3C0, 0x2A);
            port_out(0x3C0, 0x20);
        }
        if (step == Start) {
            port_out(0x3D4, 0x0D);
            port_out(0x3D5, 0xA0);  // 800 bytes on: 10 rows
        }
        if (step == Blanked) {
            port_in(0x3DA);
            port_out(0x3C0, 0);
        }
        constexpr int stride = host::SCREEN_W / 2 + 3;
        std::vector<uint8_t> packed(stride * host::SCREEN_H, 0xEE);
        uint8_t colours[16];
        host::displayed_nibbles(packed.data(), stride, colours);
        std::vector<uint8_t> f = frame();
        for (int y = 0; y < host::SCREEN_H; ++y)
            for (int x = 0; x < host::SCREEN_W; ++x) {
                uint8_t pair = packed[y * stride + x / 2];
                uint8_t nibble = x % 2 ? pair & 15 : pair >> 4;
                ASSERT_EQ(colours[nibble], f[y * host::SCREEN_W + x])
                    << "step " << step << " at " << x << ", " << y;
            }
        if (step == Palette) {
            EXPECT_EQ(colours[5], 0x2A);
        }
        for (int y = 0; y < host::SCREEN_H; ++y)
            for (int x = host::SCREEN_W / 2; x < stride; ++x)
                ASSERT_EQ(packed[y * stride + x], 0xEE) << "wrote past the row at " << y;
    }
}

// A snapshot reads back as the displayed picture whatever its runs: rows that
// start with runs of equal bytes of every length around the longest match
// (258) and the shortest (3), colours on both nibbles, and the rest changing
// every byte.
TEST_F(AdapterTest, SnapshotsReadBackAsTheDisplayedPictureWhateverTheRuns) {
    const int runs[] = {1, 2, 3, 4, 5, 6, 257, 258, 259, 260, 261, 262, 263, 300, 319, 320};
    for (int y = 0; y < host::SCREEN_H; ++y) {
        const int bytes = runs[y % 16];
        for (int x = 0; x < host::SCREEN_W; ++x) {
            uint8_t c = x < 2 * bytes ? uint8_t(y / 16 % 16) : uint8_t((x * 5 + y) & 15);
            ega_probe().set_pixel(0, x, y, c);
        }
    }
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(host::write_snapshot_png(dir / "runs.png", &error)) << error;
    std::vector<uint8_t> expected, rgb;
    support::displayed_rgb(&expected);
    int w = 0, h = 0;
    ASSERT_TRUE(support::read_png_rgb(dir / "runs.png", &rgb, &w, &h, &error)) << error;
    EXPECT_EQ(w, host::SCREEN_W);
    EXPECT_EQ(h, host::SCREEN_H);
    EXPECT_TRUE(rgb == expected) << "the snapshot reads back as another picture";
}
