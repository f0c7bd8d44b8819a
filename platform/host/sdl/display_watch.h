// Keeps a copy of the displayed frame up to date at little cost: only the rows
// that the adapter wrote since the last look are compared, and only the bytes
// that changed are converted again; a change of mode, palette, blanking or
// display start converts everything.
#pragma once
#include <stdint.h>

#include <vector>

namespace host {

// The changed part of one row: columns x0 .. x1 - 1; empty when x0 == x1.
struct RowSpan {
    int16_t x0 = 0, x1 = 0;
    bool empty() const { return x0 >= x1; }
    void add(int a, int b);  // grows to cover a .. b - 1 too
};

class DisplayWatch {
public:
    DisplayWatch();
    // Brings the frame up to date with the adapter; *changed gets, for each of
    // the 350 rows, the columns that changed.
    void update(std::vector<RowSpan>* changed);
    // The frame as host::displayed_frame would give it, 640x350 6-bit values.
    const uint8_t* frame() const { return frame_.data(); }

private:
    std::vector<uint8_t> frame_;
    std::vector<uint32_t> cells_;   // the displayed page's cells (all planes), as last converted
    std::vector<uint8_t> state_;    // mode, blanking, palette and display start, as last seen
    std::vector<uint8_t> state_now_;
    uint32_t look_ = 0;             // the adapter's number of the last look
};

}  // namespace host
