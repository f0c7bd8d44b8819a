// What only the tests look at or set in the adapter model: registers that the
// program cannot read back, the counters, the access log, and the planes
// themselves past the graphics controller. The adapter names this its friend.
#pragma once
#include <stdint.h>

#include <vector>

#include "ega_adapter.h"

namespace host {

struct EgaProbe {
    EgaAdapter& a;

    uint8_t gc(int index) const { return a.gc_[index]; }
    uint8_t gc_index() const { return a.gc_index_; }
    uint8_t seq(int index) const { return a.seq_[index]; }
    uint8_t map_mask() const { return a.map_mask(); }
    uint8_t latch(int plane) const { return a.latch(plane); }
    bool attr_expects_data() const { return a.attr_data_next_; }

    // Counters of port 0x3DA reads: all of them, and those that saw bit 3 set
    // (each wait for the retrace ends with exactly one of these); display
    // memory writes of the drawing state and of the full path.
    uint64_t status_reads() const { return a.status_reads_; }
    uint64_t status_reads_in_retrace() const { return a.status_reads_in_retrace_; }
    uint64_t mem_writes() const { return a.mem_writes_; }
    void clear_counters() { a.clear_counters(); }

    // The access log, off by default.
    void set_logging(bool on) { a.logging_ = on; }
    const std::vector<VideoAccess>& log() const { return a.log_; }
    void clear_log() { a.log_.clear(); }

    // Plane-side access that bypasses the graphics controller and latches.
    uint8_t plane_byte(int plane, uint16_t offset) const {
        return uint8_t(a.cells_[offset] >> (8 * (plane & 3)));
    }
    void set_plane_byte(int plane, uint16_t offset, uint8_t v) {
        const int shift = 8 * (plane & 3);
        a.cells_[offset] = (a.cells_[offset] & ~(uint32_t(0xFF) << shift)) | uint32_t(v) << shift;
        a.mark_written(offset);
    }
    // Colour 0..15 of pixel (x, y) of the page that starts at plane offset `base`.
    uint8_t pixel(uint16_t base, int x, int y) const {
        uint16_t off = uint16_t(base + y * 80 + (x >> 3));
        uint8_t bit = uint8_t(0x80 >> (x & 7)), c = 0;
        for (int p = 0; p < 4; ++p)
            if (plane_byte(p, off) & bit) c |= uint8_t(1 << p);
        return c;
    }
    void set_pixel(uint16_t base, int x, int y, uint8_t colour) {
        uint16_t off = uint16_t(base + y * 80 + (x >> 3));
        uint8_t bit = uint8_t(0x80 >> (x & 7));
        for (int p = 0; p < 4; ++p) {
            uint8_t b = plane_byte(p, off);
            set_plane_byte(p, off, (colour >> p & 1) ? uint8_t(b | bit) : uint8_t(b & ~bit));
        }
    }
};

inline EgaProbe ega_probe() { return {ega()}; }

}  // namespace host
