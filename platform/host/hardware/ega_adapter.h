// Our model of an EGA adapter: four 64 KiB planes with their latches, the
// graphics controller, the sequencer's map mask, the attribute controller
// with its palette and address/data flip-flop, the CRTC start address, the
// vertical retrace of input status register 1, and the video BIOS functions
// that the program uses. The program reaches it through platform/video.h;
// front-ends look at the picture through host::ega(), tests at the rest
// through tests/support/ega_probe.h.
#pragma once
#include <stdint.h>
#include <string.h>

#include <vector>

namespace host {

// Vertical retrace timing: 70 frames a second, the first 64 us of each frame
// (two scan lines of the 31.5 kHz display) in vertical retrace. The interval is
// as short as on the card so that a frame's work, however little, leaves it:
// one pass of a polling loop per displayed frame. Frame k starts at ceil(k * 1,000,000 / 70) us.
constexpr uint64_t EGA_FRAMES_PER_SECOND = 70;
constexpr uint64_t EGA_US_PER_SECOND = 1000000;
constexpr double EGA_FRAME_PERIOD_US = double(EGA_US_PER_SECOND) / EGA_FRAMES_PER_SECOND;
constexpr uint64_t EGA_RETRACE_US = 64;
// What one read of port 0x3DA costs while the retrace is on.
constexpr uint64_t EGA_STATUS_READ_US = 2;

// The frame that time t belongs to, where frame k starts, and whether t lies
// in vertical retrace.
uint64_t ega_frame_at(uint64_t t_us);
uint64_t ega_frame_start_us(uint64_t frame);
bool ega_in_retrace(uint64_t t_us);

// The attribute controller registers 0x00..0x13 (16 palette registers, mode
// control, overscan, colour plane enable, horizontal panning).
constexpr int EGA_ATTR_REGS = 0x14;
constexpr int EGA_CRTC_REGS = 0x19;

// One processor access to the adapter, for tests that check the order of
// port writes and memory accesses.
struct VideoAccess {
    enum Kind : uint8_t { PortOut, PortIn, MemRead, MemWrite, MemWriteWord, Int10 };
    Kind kind;
    uint16_t seg;    // port number for PortOut/PortIn; AX before the call for Int10
    uint16_t off;    // memory offset; 0 for ports and Int10
    uint16_t value;  // byte written or read; the word for MemWriteWord
};

class EgaAdapter {
public:
    EgaAdapter();

    // Power-on: mode 03h set by the BIOS, empty log, zero counters.
    void power_on();

    // Processor side. The common accesses (graphics controller registers,
    // display memory in the drawing state, reads in read mode 0) take an
    // inline path; everything else, and everything while logging, the full one.
    uint8_t port_in(uint16_t port);
    void port_out(uint16_t port, uint8_t value) {
        if (!logging_) {
            if (port == 0x3CE) {
                gc_index_ = value;
                return;
            }
            if (port == 0x3CF) {
                if (gc_index_ < 9) set_gc(gc_index_, value);
                return;
            }
        }
        port_out_full(port, value);
    }
    uint8_t mem_read(uint16_t seg, uint16_t off) {
        uint32_t p = window_offset(seg, off);
        if (p < WINDOW_SIZE && !logging_ && !(gc_[5] & 0x08)) {
            latches_ = cells_[p];
            return uint8_t(latches_ >> (8 * (gc_[4] & 3)));
        }
        return mem_read_full(seg, off);
    }
    void mem_write(uint16_t seg, uint16_t off, uint8_t value) {
        uint32_t p = window_offset(seg, off);
        if (p < WINDOW_SIZE && !logging_ && drawing_state_) {
            ++mem_writes_;
            cells_[p] = (set_reset_ & bit_mask_) | (latches_ & ~bit_mask_);
            mark_written(p);
            return;
        }
        mem_write_full(seg, off, value);
    }
    void mem_write_word(uint16_t seg, uint16_t off, uint16_t value) {
        if (logging_) {
            mem_write_word_full(seg, off, value);
            return;
        }
        mem_write(seg, off, uint8_t(value));
        mem_write(seg, uint16_t(off + 1), uint8_t(value >> 8));
    }

    // Video BIOS interrupt 10h on AX, BX (the other registers are untouched).
    void int10(uint16_t* ax, uint16_t* bx);

    // The displayed picture as 6-bit colour values, 640 x 350.
    void displayed_frame(uint8_t* out) const;
    // Pixels x0 .. x1 - 1 of row y of it (x0 and x1 multiples of 8), at
    // out + y * 640 + x: a window converts only what changed.
    void displayed_span(uint8_t* out, int y, int x0, int x1) const;
    // The displayed picture at 4 bits a pixel, for snapshots: 350 rows of 320
    // bytes at out + y * stride, the left pixel of each pair in the high
    // nibble; a nibble c shows as the 6-bit colour value colours[c].
    void displayed_nibbles(uint8_t* out, int stride, uint8_t colours[16]) const;
    // The same a row at a time (display.h says how).
    void displayed_colours(uint8_t colours[16]) const;
    bool displayed_nibble_row_update(int y, uint8_t* row) const;

    // The four planes' bytes at each offset, plane p in bits 8p..8p+7: 65,536 cells.
    const uint32_t* cells() const { return cells_; }

    // Which display memory was written since its watcher (the window) last
    // forgot: a bit for each block of WRITTEN_BLOCK bytes, set by every write.
    // The whole map is 8 cache lines, so that a look at it is cheap.
    static constexpr int WRITTEN_SHIFT = 4;
    static constexpr int WRITTEN_BLOCK = 1 << WRITTEN_SHIFT;
    static constexpr uint32_t WRITTEN_BLOCKS = 65536 / WRITTEN_BLOCK;
    // Bit b % 64 of word b / 64: block b (bytes 16b .. 16b + 15) was written.
    const uint64_t* written_map() const { return written_; }
    void forget_written() { memset(written_, 0, sizeof written_); }

    // Register state, for the front-ends.
    uint8_t attr(int index) const { return attr_[index]; }
    bool blanked() const { return !palette_to_display_; }
    uint16_t display_start() const { return uint16_t(crtc_[0x0C] << 8 | crtc_[0x0D]); }
    uint8_t mode() const { return mode_; }
    uint8_t page() const { return page_; }

private:
    // What only the tests look at (tests/support/ega_probe.h).
    friend struct EgaProbe;
    void clear_counters();
    uint8_t map_mask() const { return seq_[2] & 0x0F; }
    uint8_t latch(int plane) const { return uint8_t(latches_ >> (8 * (plane & 3))); }

    // The display memory window: linear A0000h..AFFFFh.
    static constexpr uint32_t WINDOW_BASE = 0xA0000;
    static constexpr uint32_t WINDOW_SIZE = 0x10000;
    // Offset into the planes of seg:off; WINDOW_SIZE or more outside the window.
    static uint32_t window_offset(uint16_t seg, uint16_t off) {
        return uint32_t(seg) * 16 + off - WINDOW_BASE;
    }
    // The byte of each plane, 0x00 or 0xFF by bit p of v.
    static uint32_t spread_planes(uint8_t v) {
        uint32_t r = 0;
        for (int p = 0; p < 4; ++p)
            if (v >> p & 1) r |= uint32_t(0xFF) << (8 * p);
        return r;
    }
    void set_gc(uint8_t index, uint8_t value) {
        gc_[index] = value;
        if (index == 0)
            set_reset_ = spread_planes(value);
        else if (index == 8)
            bit_mask_ = uint32_t(value) * 0x01010101u;
        else if (index == 1 || index == 3 || index == 5)
            note_state();
    }
    // Whether a write is the drawing state's: write mode 0, no rotation,
    // replace, every plane from Set/Reset and every plane enabled.
    void note_state() {
        drawing_state_ =
            (gc_[5] & 3) == 0 && gc_[3] == 0 && (gc_[1] & 0x0F) == 0x0F && (seq_[2] & 0x0F) == 0x0F;
    }
    void mark_all_written();

    void port_out_full(uint16_t port, uint8_t value);
    uint8_t mem_read_full(uint16_t seg, uint16_t off);
    void mem_write_full(uint16_t seg, uint16_t off, uint8_t value);
    void mem_write_word_full(uint16_t seg, uint16_t off, uint16_t value);
    void set_mode(uint8_t al);
    void show_page(uint8_t page);
    uint8_t read_status();
    void attr_write(uint8_t value);
    // Plane-side read and write through the latches and the graphics controller.
    uint8_t plane_read(uint16_t offset);
    void plane_write(uint16_t offset, uint8_t value);
    void record(VideoAccess::Kind kind, uint16_t seg, uint16_t off, uint16_t value) {
        if (logging_) log_.push_back({kind, seg, off, value});
    }

    uint32_t cells_[65536];  // the four planes, packed as cells() gives them
    uint32_t latches_;       // the four latches, packed likewise
    uint64_t written_[WRITTEN_BLOCKS / 64];
    void mark_written(uint32_t offset) {
        written_[offset >> (WRITTEN_SHIFT + 6)] |= uint64_t(1) << (offset >> WRITTEN_SHIFT & 63);
    }
    // Derived from the registers for the inline paths.
    uint32_t set_reset_ = 0, bit_mask_ = 0;
    bool drawing_state_ = false;
    uint8_t gc_index_;
    uint8_t gc_[9];
    uint8_t seq_index_;
    uint8_t seq_[5];
    bool attr_data_next_;
    uint8_t attr_index_;
    bool palette_to_display_;
    uint8_t attr_[EGA_ATTR_REGS];
    uint8_t crtc_index_;
    uint8_t crtc_[EGA_CRTC_REGS];
    uint8_t mode_;
    uint8_t page_;

    uint64_t status_reads_, status_reads_in_retrace_, mem_writes_;
    // The frame whose retrace the last status read waited for. On real time a
    // sleep may overshoot the short interval; the read after the wait still
    // sees the retrace it waited for.
    uint64_t awaited_frame_ = UINT64_MAX;
    bool logging_;
    std::vector<VideoAccess> log_;
};

// The machine's one adapter. It is built before any other static object of
// the program (ega_adapter.cpp), so that the accesses, which come by the
// hundred thousand, need no check that it exists.
extern EgaAdapter the_adapter;
inline EgaAdapter& ega() { return the_adapter; }

}  // namespace host
