#include "video_fixture.h"

#include <ostream>

#include "ega.h"
#include "main.h"
#include "pc.h"
#include "video.h"

namespace support {

std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << "(" << p.x << ", " << p.y << ")";
}

std::ostream& operator<<(std::ostream& os, const Update& u) {
    return os << "{offset " << u.offset << ", mask 0x" << std::hex << int(u.mask) << std::dec
              << "}";
}

void AdapterTest::SetUp() {
    host::video_reset();
    REGS r = {};
    // AH = 0 is the BIOS call that sets a video mode, and AL = 10h is the mode.
    r.x.ax = 0x0010;
    int10(&r);
}

// The index port selects the register that the data port then writes, so the order of the two
// writes matters.
void AdapterTest::gc(uint8_t index, uint8_t value) {
    port_out(0x3CE, index);
    port_out(0x3CF, value);
}

void AdapterTest::seq(uint8_t index, uint8_t value) {
    port_out(0x3C4, index);
    port_out(0x3C5, value);
}

uint8_t AdapterTest::rd(uint16_t off, uint16_t seg) { return vmem_read(seg, off); }
void AdapterTest::wr(uint16_t off, uint8_t value, uint16_t seg) { vmem_write(seg, off, value); }

void AdapterTest::put_planes(uint16_t off, uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
    ega_probe().set_plane_byte(0, off, p0);
    ega_probe().set_plane_byte(1, off, p1);
    ega_probe().set_plane_byte(2, off, p2);
    ega_probe().set_plane_byte(3, off, p3);
}

void LibraryTest::SetUp() {
    host::video_reset();
    usepage(0);
    graphics_setup();
}

void LibraryTest::TearDown() {
    ega_probe().set_logging(false);
    ega_probe().clear_log();
    usepage(0);
}

void LibraryTest::fill(uint8_t colour, uint16_t page) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ega_probe().set_pixel(page, x, y, colour);
}

std::vector<uint8_t> LibraryTest::snapshot(uint16_t page) {
    std::vector<uint8_t> s(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) s[y * W + x] = ega_probe().pixel(page, x, y);
    return s;
}

std::vector<Point> LibraryTest::changed(const std::vector<uint8_t>& before,
                                        const std::vector<uint8_t>& after) {
    std::vector<Point> out;
    // Both snapshots must hold W * H pixels, stored row by row: i = 1283 is x = 1283 % 640 = 3, y
    // = 1283 / 640 = 2.
    for (int i = 0; i < W * H; ++i)
        if (before[i] != after[i]) out.push_back({i % W, i / W});
    return out;
}

std::vector<Point> LibraryTest::pixels_of(uint8_t c, uint16_t page) {
    std::vector<Point> out;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (ega_probe().pixel(page, x, y) == c) out.push_back({x, y});
    return out;
}

long LibraryTest::count_of(uint8_t c, uint16_t page) {
    long n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) n += ega_probe().pixel(page, x, y) == c;
    return n;
}

void LibraryTest::start_log() {
    ega_probe().clear_log();
    ega_probe().set_logging(true);
}

std::vector<GcWrite> LibraryTest::gc_writes() {
    std::vector<GcWrite> out;
    int index = -1;
    for (const host::VideoAccess& a : ega_probe().log()) {
        if (a.kind != host::VideoAccess::PortOut) continue;
        if (a.seg == 0x3CE) {
            index = a.value;
        } else if (a.seg == 0x3CF) {
            EXPECT_GE(index, 0) << "a data write to 0x3CF without its index write first";
            out.push_back({uint8_t(index), uint8_t(a.value)});
            index = -1;
        }
    }
    return out;
}

std::vector<uint8_t> LibraryTest::gc_values(uint8_t index) {
    std::vector<uint8_t> out;
    for (const GcWrite& w : gc_writes())
        if (w.first == index) out.push_back(w.second);
    return out;
}

std::vector<uint16_t> LibraryTest::mem_write_offsets() {
    std::vector<uint16_t> out;
    for (const host::VideoAccess& a : ega_probe().log())
        if (a.kind == host::VideoAccess::MemWrite)
            out.push_back(uint16_t(a.seg * 16 + a.off - 0xA0000));
    return out;
}

std::vector<Update> LibraryTest::updates() {
    std::vector<Update> out;
    uint8_t mask = ega_probe().gc(8);
    int index = -1;
    const host::VideoAccess* previous = nullptr;
    for (const host::VideoAccess& a : ega_probe().log()) {
        if (a.kind == host::VideoAccess::PortOut && a.seg == 0x3CE) index = a.value;
        if (a.kind == host::VideoAccess::PortOut && a.seg == 0x3CF && index == 8)
            mask = uint8_t(a.value);
        if (a.kind == host::VideoAccess::MemWrite) {
            uint16_t offset = uint16_t(a.seg * 16 + a.off - 0xA0000);
            bool after_read = previous && previous->kind == host::VideoAccess::MemRead &&
                              previous->seg == a.seg && previous->off == a.off;
            EXPECT_TRUE(after_read) << "byte " << offset << " written without being read first";
            out.push_back({offset, mask});
        }
        previous = &a;
    }
    return out;
}

std::vector<Point> LibraryTest::plotted() {
    std::vector<Point> out;
    for (const Update& u : updates()) {
        // Bit 7 is the leftmost pixel of a byte, and a row has 80 bytes. Offset 165 with mask 0x20
        // gives bit 2, so x = 5 * 8 + 2 = 42 and y = 2. A mask without exactly one bit set leaves
        // bit at 8, which the expectation reports.
        int bit = 0;
        while (bit < 8 && u.mask != (0x80 >> bit)) ++bit;
        EXPECT_LT(bit, 8) << "update " << u << " sets more than one pixel";
        out.push_back({(u.offset % 80) * 8 + bit, u.offset / 80});
    }
    return out;
}

}  // namespace support
