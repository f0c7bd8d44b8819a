// Test fixtures for the adapter model and the graphics library: a freshly
// reset adapter, and helpers to look at pixels and at what the program wrote
// to the graphics controller.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <utility>
#include <vector>

#include "ega_adapter.h"
#include "ega_probe.h"

namespace support {

constexpr int W = 640;
constexpr int H = 350;

// Plane offset of page 0 and page 1 in mode 10h.
constexpr uint16_t PAGE0 = 0x0000;
constexpr uint16_t PAGE1 = 0x8000;

struct Point {
    int x, y;
    bool operator<(const Point& o) const { return y != o.y ? y < o.y : x < o.x; }
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};
std::ostream& operator<<(std::ostream& os, const Point& p);

// A graphics controller register write: index and value.
using GcWrite = std::pair<uint8_t, uint8_t>;

// One update of a display byte: its offset from A000h:0000 and the Bit Mask
// in force when it was written back.
struct Update {
    uint16_t offset;
    uint8_t mask;
    bool operator==(const Update& o) const { return offset == o.offset && mask == o.mask; }
};
std::ostream& operator<<(std::ostream& os, const Update& u);

// The adapter straight after power-on and a BIOS mode set to 10h.
class AdapterTest : public ::testing::Test {
protected:
    void SetUp() override;
    host::EgaAdapter& ega() { return host::ega(); }
    host::EgaProbe ega_probe() { return host::ega_probe(); }

    // Processor access to the adapter, as the program makes it.
    void gc(uint8_t index, uint8_t value);
    void seq(uint8_t index, uint8_t value);
    uint8_t rd(uint16_t off, uint16_t seg = 0xA000);
    void wr(uint16_t off, uint8_t value, uint16_t seg = 0xA000);
    // Puts one byte into each plane directly.
    void put_planes(uint16_t off, uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3);
};

// The graphics library in its drawing state, as the program sets it up
// (graphics_setup: mode 10h, setega(0), the function set to replace), drawing
// on page 0.
class LibraryTest : public AdapterTest {
protected:
    void SetUp() override;
    void TearDown() override;  // logging off, drawing back on page 0

    uint8_t pixel(int x, int y, uint16_t page = PAGE0) { return ega_probe().pixel(page, x, y); }
    void fill(uint8_t colour, uint16_t page = PAGE0);
    std::vector<uint8_t> snapshot(uint16_t page = PAGE0);
    // Pixels whose colour differs between two snapshots, top to bottom.
    static std::vector<Point> changed(const std::vector<uint8_t>& before,
                                      const std::vector<uint8_t>& after);
    // Pixels of the page with colour c.
    std::vector<Point> pixels_of(uint8_t c, uint16_t page = PAGE0);
    long count_of(uint8_t c, uint16_t page = PAGE0);

    // Starts logging every processor access; the helpers below read the log.
    void start_log();
    std::vector<GcWrite> gc_writes();
    std::vector<uint8_t> bit_masks() { return gc_values(8); }
    std::vector<uint8_t> gc_values(uint8_t index);
    // Offsets (from segment A000h) that were written, in order.
    std::vector<uint16_t> mem_write_offsets();
    // Every byte write of the log as an update; each must follow a read of
    // the same byte (the update protocol).
    std::vector<Update> updates();
    // The pixels of page 0 set one at a time, in order (single-bit updates).
    std::vector<Point> plotted();
};

}  // namespace support
