// Keeps a copy of the displayed frame up to date at little cost: only the rows
// that the adapter wrote since the last look are compared, and only the bytes
// that changed are converted again; a change of mode, palette, blanking or
// display start converts everything.
#pragma once
#include <stdint.h>

#include <vector>

#include "display.h"

namespace host {

// The changed part of one row: which of its 80 cells of 8 pixels changed,
// and columns x0 .. x1 - 1 from the first to the last changed pixel; empty
// when x0 == x1.
struct RowSpan {
    int16_t x0 = 0, x1 = 0;
    uint64_t cells[2] = {0, 0};  // bit c % 64 of cells[c / 64]: pixels 8c .. 8c + 7
    bool empty() const { return x0 >= x1; }
    void add(int a, int b);  // pixels a .. b - 1 changed too
    bool cell(int c) const { return cells[c >> 6] >> (c & 63) & 1; }
    // Pixels of cell c changed: bit 7 - i of `pixels` for pixel 8c + i (not 0).
    void add_cell(int c, uint8_t pixels) {
        cells[c >> 6] |= uint64_t(1) << (c & 63);
        cover(8 * c + __builtin_clz(uint32_t(pixels) << 24), 8 * c + 8 - __builtin_ctz(pixels));
    }
    // x0 .. x1 grows to hold a .. b - 1 too.
    void cover(int a, int b) {
        if (empty()) {
            x0 = int16_t(a);
            x1 = int16_t(b);
            return;
        }
        if (a < x0) x0 = int16_t(a);
        if (b > x1) x1 = int16_t(b);
    }
    // Calls f(a, b) for each run of changed cells, as columns a .. b - 1.
    template <class F>
    void each_run(F f) const {
        for (int c = x0 / 8; c < (x1 + 7) / 8; ++c) {
            if (!cell(c)) continue;
            int end = c + 1;
            while (end < (x1 + 7) / 8 && cell(end)) ++end;
            f(c * 8, end * 8);
            c = end;
        }
    }
    // What of the run of cells a .. b - 1 that each_run gave goes to the
    // display: the row's first and last changed pixels bound its first and
    // last runs (a row's change is mostly one run, a star's).
    void trim(int a, int b, int* first, int* end) const {
        *first = a > x0 ? a : x0;
        *end = b < x1 ? b : x1;
    }
};

// A frame's changed spans, one a row, and a bit for each row that has any,
// so that those who clear, copy or draw them visit only those.
struct ChangedRows {
    ChangedRows();
    const RowSpan& operator[](int y) const { return spans_[y]; }
    // Calls f(y) for each row with a change, from the top.
    template <class F>
    void each_row_down(F f) const {
        for (int w = 0; w < ROW_WORDS; ++w)
            for (uint64_t bits = listed_[w]; bits; bits &= bits - 1)
                f(int16_t(64 * w + __builtin_ctzll(bits)));
    }
    bool empty() const {
        for (uint64_t w : listed_)
            if (w) return false;
        return true;
    }
    void add(int y, int a, int b) {  // a < b
        if (spans_[y].empty()) list(y);
        spans_[y].add(a, b);
    }
    void add_cell(int y, int c, uint8_t pixels) {
        if (spans_[y].empty()) list(y);
        spans_[y].add_cell(c, pixels);
    }
    void clear();

private:
    static constexpr int ROW_WORDS = (SCREEN_H + 63) / 64;
    void list(int y) { listed_[y >> 6] |= uint64_t(1) << (y & 63); }
    std::vector<RowSpan> spans_;
    uint64_t listed_[ROW_WORDS] = {};  // bit y % 64 of word y / 64: row y has a change
};

class DisplayWatch {
public:
    DisplayWatch();
    // Brings the frame up to date with the adapter; *changed gets, for each of
    // the 350 rows, the columns that changed (and loses what it held).
    void update(ChangedRows* changed);
    // The frame as host::displayed_frame would give it, 640x350 6-bit values,
    // with what was drawn over it through overlay() since.
    const uint8_t* frame() const { return frame_.data(); }
    // The same frame to draw over (the window's pointer): what is drawn stays
    // until its cells change in the adapter or restore() converts them again.
    uint8_t* overlay() { return frame_.data(); }
    // Converts the cells under columns x0 .. x1 - 1 of row y again.
    void restore(int y, int x0, int x1);

private:
    std::vector<uint8_t> frame_;
    std::vector<uint32_t> cells_;  // the displayed page's cells (all planes), as last converted
    std::vector<uint8_t> state_;   // mode, blanking, palette and display start, as last seen
    std::vector<uint8_t> state_now_;
    bool looked_ = false;  // the first look compares everything
    struct Block {         // cells c0 .. c0 + n - 1 of row y, to compare
        int16_t y;
        int8_t c0, n;
    };
    std::vector<Block> blocks_;
    // A block to compare; its cells (at `line` + c0 in the planes) are
    // fetched ahead, as they are mostly out of the cache after a sleep.
    void add_block(uint16_t line, int y, int c0, int n);
};

}  // namespace host
