#include "ega_adapter.h"

#include <string.h>

#include "display.h"
#include "machine_time.h"

namespace host {

// ---- Vertical retrace timing -------------------------------------------------

uint64_t ega_frame_at(uint64_t t_us) { return t_us * EGA_FRAMES_PER_SECOND / EGA_US_PER_SECOND; }

uint64_t ega_frame_start_us(uint64_t frame) {
    return (frame * EGA_US_PER_SECOND + EGA_FRAMES_PER_SECOND - 1) / EGA_FRAMES_PER_SECOND;
}

bool ega_in_retrace(uint64_t t_us) {
    return t_us - ega_frame_start_us(ega_frame_at(t_us)) < EGA_RETRACE_US;
}

// ---- Ports ---------------------------------------------------------------------

namespace {

constexpr uint16_t ATTR_PORT = 0x3C0;
constexpr uint16_t ATTR_READ_PORT = 0x3C1;
constexpr uint16_t SEQ_INDEX = 0x3C4;
constexpr uint16_t SEQ_DATA = 0x3C5;
constexpr uint16_t GC_INDEX = 0x3CE;
constexpr uint16_t GC_DATA = 0x3CF;
constexpr uint16_t CRTC_INDEX = 0x3D4;
constexpr uint16_t CRTC_DATA = 0x3D5;
constexpr uint16_t STATUS1 = 0x3DA;

// Graphics controller register numbers.
enum {
    SET_RESET,
    ENABLE_SET_RESET,
    COLOR_COMPARE,
    DATA_ROTATE,
    READ_MAP,
    MODE,
    MISC,
    COLOR_DONT_CARE,
    BIT_MASK
};

// Bytes per display page and plane, for BIOS function 05h.
uint32_t page_size(uint8_t mode) {
    switch (mode) {
        case 0x00:
        case 0x01: return 2048;
        case 0x02:
        case 0x03:
        case 0x07: return 4096;
        case 0x0D: return 8192;
        case 0x0E: return 16384;
        default: return 32768;
    }
}

uint8_t text_columns(uint8_t mode) {
    switch (mode) {
        case 0x00:
        case 0x01:
        case 0x04:
        case 0x05:
        case 0x0D: return 40;
        default: return 80;
    }
}

}  // namespace

EgaAdapter::EgaAdapter() { power_on(); }

// Before every static object of default priority, which may use it.
EgaAdapter the_adapter __attribute__((init_priority(101)));

void EgaAdapter::power_on() {
    memset(cells_, 0, sizeof cells_);
    memset(crtc_, 0, sizeof crtc_);
    memset(seq_, 0, sizeof seq_);
    gc_index_ = seq_index_ = crtc_index_ = 0;
    set_mode(0x03);
    clear_counters();
    logging_ = false;
    log_.clear();
    mark_all_written();
}

void EgaAdapter::mark_all_written() { memset(written_, 0xFF, sizeof written_); }

void EgaAdapter::clear_counters() { status_reads_ = status_reads_in_retrace_ = mem_writes_ = 0; }

uint8_t EgaAdapter::port_in(uint16_t port) {
    uint8_t v;
    switch (port) {
        case STATUS1: v = read_status(); break;
        // The attribute controller and the graphics controller cannot be read
        // on an EGA: nothing drives the bus, whatever was written. A program
        // that saves their state by reading them gets nothing back here either.
        case ATTR_PORT:
        case ATTR_READ_PORT:
        case GC_INDEX:
        case GC_DATA: v = 0xFF; break;
        case SEQ_INDEX: v = seq_index_; break;
        case SEQ_DATA: v = seq_index_ < 5 ? seq_[seq_index_] : 0xFF; break;
        case CRTC_INDEX: v = crtc_index_; break;
        case CRTC_DATA: v = crtc_index_ < EGA_CRTC_REGS ? crtc_[crtc_index_] : 0xFF; break;
        default: v = 0xFF; break;  // nothing answers there
    }
    record(VideoAccess::PortIn, port, 0, v);
    return v;
}

void EgaAdapter::port_out_full(uint16_t port, uint8_t value) {
    record(VideoAccess::PortOut, port, 0, value);
    switch (port) {
        case ATTR_PORT: attr_write(value); break;
        case SEQ_INDEX: seq_index_ = value; break;
        case SEQ_DATA:
            if (seq_index_ < 5) seq_[seq_index_] = value;
            note_state();
            break;
        case GC_INDEX: gc_index_ = value; break;
        case GC_DATA:
            if (gc_index_ < 9) set_gc(gc_index_, value);
            break;
        case CRTC_INDEX: crtc_index_ = value; break;
        case CRTC_DATA:
            if (crtc_index_ < EGA_CRTC_REGS) crtc_[crtc_index_] = value;
            break;
        default: break;  // other ports are not part of the model
    }
}

// Input status register 1. In retrace the read costs a little time, so a loop
// that waits for the retrace to end sees it end; outside it the read returns 0
// and time moves to the start of the next retrace, so a loop that waits for
// the retrace needs two reads.
uint8_t EgaAdapter::read_status() {
    attr_data_next_ = false;
    ++status_reads_;
    uint64_t frame = ega_frame_at(now_us());
    if (ega_in_retrace(now_us()) || frame == awaited_frame_) {
        awaited_frame_ = UINT64_MAX;
        ++status_reads_in_retrace_;
        spend_us(EGA_STATUS_READ_US);
        return 0x09;  // vertical retrace, and the display is not enabled
    }
    awaited_frame_ = frame + 1;
    wait_until_us(ega_frame_start_us(frame + 1));
    return 0x00;
}

void EgaAdapter::attr_write(uint8_t value) {
    if (!attr_data_next_) {
        attr_index_ = value & 0x1F;
        palette_to_display_ = (value & 0x20) != 0;
    } else if (attr_index_ < 16) {
        // The palette registers take data only while the processor holds them.
        if (!palette_to_display_) attr_[attr_index_] = value & 0x3F;
    } else if (attr_index_ < EGA_ATTR_REGS) {
        attr_[attr_index_] = value;
    }
    attr_data_next_ = !attr_data_next_;
}

// ---- Display memory ------------------------------------------------------------

uint8_t EgaAdapter::mem_read_full(uint16_t seg, uint16_t off) {
    uint32_t p = window_offset(seg, off);
    uint8_t v = p < WINDOW_SIZE ? plane_read(uint16_t(p)) : 0xFF;
    record(VideoAccess::MemRead, seg, off, v);
    return v;
}

void EgaAdapter::mem_write_full(uint16_t seg, uint16_t off, uint8_t value) {
    uint32_t p = window_offset(seg, off);
    ++mem_writes_;
    record(VideoAccess::MemWrite, seg, off, value);
    if (p < WINDOW_SIZE) plane_write(uint16_t(p), value);
}

void EgaAdapter::mem_write_word_full(uint16_t seg, uint16_t off, uint16_t value) {
    record(VideoAccess::MemWriteWord, seg, off, value);
    bool was = logging_;
    logging_ = false;  // the word is one access in the log
    mem_write(seg, off, uint8_t(value));
    mem_write(seg, uint16_t(off + 1), uint8_t(value >> 8));
    logging_ = was;
}

uint8_t EgaAdapter::plane_read(uint16_t offset) {
    latches_ = cells_[offset];
    if (gc_[MODE] & 0x08) {
        // Read mode 1: bit b set where pixel b matches Color Compare on every
        // plane that Color Don't Care includes.
        uint8_t differ = 0;
        for (int p = 0; p < 4; ++p) {
            if (!(gc_[COLOR_DONT_CARE] >> p & 1)) continue;
            uint8_t want = (gc_[COLOR_COMPARE] >> p & 1) ? 0xFF : 0x00;
            differ |= uint8_t(latch(p) ^ want);
        }
        return uint8_t(~differ);
    }
    return latch(gc_[READ_MAP]);
}

void EgaAdapter::plane_write(uint16_t offset, uint8_t value) {
    const uint8_t write_mode = gc_[MODE] & 3;
    const uint8_t rotate = gc_[DATA_ROTATE] & 7;
    const uint8_t function = gc_[DATA_ROTATE] >> 3 & 3;
    const uint8_t rotated = uint8_t((value >> rotate | value << (8 - rotate)) & 0xFF);
    uint8_t bit_mask = gc_[BIT_MASK];
    if (write_mode == 3) bit_mask &= rotated;  // the VGA's write mode 3

    uint32_t cell = cells_[offset];
    for (int p = 0; p < 4; ++p) {
        if (!(map_mask() >> p & 1)) continue;
        const uint8_t l = latch(p);
        uint8_t out;
        if (write_mode == 1) {
            out = l;
        } else {
            uint8_t data;
            if (write_mode == 2)
                data = (value >> p & 1) ? 0xFF : 0x00;
            else if (write_mode == 3 || (gc_[ENABLE_SET_RESET] >> p & 1))
                data = (gc_[SET_RESET] >> p & 1) ? 0xFF : 0x00;
            else
                data = rotated;
            switch (function) {
                case 1: data &= l; break;
                case 2: data |= l; break;
                case 3: data ^= l; break;
                default: break;
            }
            out = uint8_t((data & bit_mask) | (l & ~bit_mask));
        }
        cell = (cell & ~(uint32_t(0xFF) << (8 * p))) | uint32_t(out) << (8 * p);
    }
    cells_[offset] = cell;
    mark_written(offset);
}

// ---- Video BIOS ----------------------------------------------------------------

void EgaAdapter::int10(uint16_t* ax, uint16_t* bx) {
    record(VideoAccess::Int10, *ax, 0, 0);
    const uint8_t ah = uint8_t(*ax >> 8), al = uint8_t(*ax);
    switch (ah) {
        case 0x00: set_mode(al); break;
        case 0x05: show_page(al); break;
        case 0x0F:
            *ax = uint16_t(text_columns(mode_) << 8 | mode_);
            *bx = uint16_t((*bx & 0x00FF) | page_ << 8);
            break;
        default: break;  // not provided: registers stay as they were
    }
}

void EgaAdapter::set_mode(uint8_t al) {
    mode_ = al & 0x7F;
    if (!(al & 0x80)) {
        memset(cells_, 0, sizeof cells_);
        mark_all_written();
    }
    latches_ = 0;

    const bool text = mode_ <= 0x03 || mode_ == 0x07;
    memset(gc_, 0, sizeof gc_);
    gc_[MODE] = text ? 0x10 : 0x00;
    gc_[MISC] = text ? 0x0E : 0x05;
    gc_[COLOR_DONT_CARE] = 0x0F;
    gc_[BIT_MASK] = 0xFF;
    seq_[2] = 0x0F;
    set_reset_ = spread_planes(gc_[SET_RESET]);
    bit_mask_ = uint32_t(gc_[BIT_MASK]) * 0x01010101u;
    note_state();

    for (int i = 0; i < 16; ++i) attr_[i] = EGA_DEFAULT_PALETTE[i];
    attr_[0x10] = text ? 0x08 : 0x01;
    attr_[0x11] = 0;
    attr_[0x12] = 0x0F;
    attr_[0x13] = 0;
    attr_data_next_ = false;
    attr_index_ = 0;
    palette_to_display_ = true;

    crtc_[0x0C] = crtc_[0x0D] = 0;
    page_ = 0;
}

void EgaAdapter::show_page(uint8_t page) {
    page_ = page;
    uint16_t start = uint16_t(page * page_size(mode_));
    crtc_[0x0C] = uint8_t(start >> 8);
    crtc_[0x0D] = uint8_t(start);
}

// ---- What the display shows ------------------------------------------------------

namespace {
// The eight bits of a plane byte spread one to a byte, leftmost pixel (bit 7)
// in the lowest byte: four lookups and shifts give eight colour indices at once.
struct BitSpread {
    uint64_t lanes[256];
    BitSpread() {
        for (int b = 0; b < 256; ++b) {
            lanes[b] = 0;
            for (int i = 0; i < 8; ++i)
                if (b >> (7 - i) & 1) lanes[b] |= uint64_t(1) << (8 * i);
        }
    }
};
const BitSpread SPREAD;
}  // namespace

void EgaAdapter::displayed_frame(uint8_t* out) const {
    for (int y = 0; y < SCREEN_H; ++y) displayed_span(out, y, 0, SCREEN_W);
}

void EgaAdapter::displayed_span(uint8_t* out, int y, int x0, int x1) const {
    uint8_t* row = out + y * SCREEN_W;
    if (mode_ != 0x10 || !palette_to_display_) {
        memset(row + x0, 0, size_t(x1 - x0));
        return;
    }
    uint8_t shown[16];
    for (int c = 0; c < 16; ++c) shown[c] = attr_[c] & 0x3F;
    const uint16_t line = uint16_t(display_start() + y * 80);
    for (int xb = x0 / 8; xb < x1 / 8; ++xb) {
        uint32_t cell = cells_[uint16_t(line + xb)];
        uint64_t c = SPREAD.lanes[cell & 0xFF] | SPREAD.lanes[cell >> 8 & 0xFF] << 1 |
                     SPREAD.lanes[cell >> 16 & 0xFF] << 2 | SPREAD.lanes[cell >> 24] << 3;
        for (int i = 0; i < 8; ++i) row[xb * 8 + i] = shown[c >> (8 * i) & 0x0F];
    }
}

namespace {
// A plane byte as four bytes of pixel pairs: byte k holds bit 0 of pixel 2k
// in its high nibble and of pixel 2k + 1 in its low one (pixel i is bit 7 - i).
struct PairSpread {
    uint32_t pairs[256];
    PairSpread() {
        for (int b = 0; b < 256; ++b) {
            pairs[b] = 0;
            for (int k = 0; k < 4; ++k) {
                uint32_t pair = uint32_t((b >> (7 - 2 * k) & 1) << 4 | (b >> (6 - 2 * k) & 1));
                pairs[b] |= pair << (8 * k);
            }
        }
    }
};
const PairSpread PAIRS;

// The 8 pixels of a cell as 4 bytes of pixel pairs, in memory order.
inline void put_pairs(uint8_t* out, uint32_t cell) {
    const uint32_t c = PAIRS.pairs[cell & 0xFF] | PAIRS.pairs[cell >> 8 & 0xFF] << 1 |
                       PAIRS.pairs[cell >> 16 & 0xFF] << 2 | PAIRS.pairs[cell >> 24] << 3;
    const uint8_t bytes[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
    memcpy(out, bytes, 4);
}
}  // namespace

void EgaAdapter::displayed_colours(uint8_t colours[16]) const {
    const bool shown = mode_ == 0x10 && palette_to_display_;
    for (int c = 0; c < 16; ++c) colours[c] = shown ? attr_[c] & 0x3F : 0;
}

void EgaAdapter::displayed_nibbles(uint8_t* out, int stride, uint8_t colours[16]) const {
    displayed_colours(colours);
    for (int y = 0; y < SCREEN_H; ++y) {
        if (y > 0) memcpy(out + y * stride, out + (y - 1) * stride, SCREEN_W / 2);
        displayed_nibble_row_update(y, out + y * stride);
    }
}

bool EgaAdapter::displayed_nibble_row_update(int y, uint8_t* row) const {
    constexpr int CELLS = SCREEN_W / 8;
    if (mode_ != 0x10 || !palette_to_display_) {
        if (y == 0) memset(row, 0, SCREEN_W / 2);
        return y == 0;
    }
    const uint16_t line = uint16_t(display_start() + y * CELLS);
    if (y == 0) {
        for (int xb = 0; xb < CELLS; ++xb) put_pairs(row + 4 * xb, cells_[uint16_t(line + xb)]);
        return true;
    }
    const uint16_t above = uint16_t(line - CELLS);
    if (line + CELLS > 0x10000 || above + CELLS > 0x10000) {
        // One of the rows wraps around the planes.
        bool changed = false;
        for (int xb = 0; xb < CELLS; ++xb) {
            const uint32_t cell = cells_[uint16_t(line + xb)];
            if (cell == cells_[uint16_t(above + xb)]) continue;
            put_pairs(row + 4 * xb, cell);
            changed = true;
        }
        return changed;
    }
    // Most rows of a snapshot repeat the row above, and most of the others
    // differ from it in a few places.
    const uint32_t* cells = cells_ + line;
    const uint32_t* up = cells_ + above;
    if (memcmp(cells, up, CELLS * sizeof cells[0]) == 0) return false;
    for (int xb = 0; xb < CELLS; ++xb)
        if (cells[xb] != up[xb]) put_pairs(row + 4 * xb, cells[xb]);
    return true;
}

}  // namespace host
