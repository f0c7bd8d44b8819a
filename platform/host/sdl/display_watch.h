// Keeps a copy of the displayed frame up to date at little cost: only the
// bytes of the planes that changed since the last look are converted again;
// a change of mode, palette, blanking or display start converts everything.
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
    std::vector<uint8_t> planes_;   // the displayed bytes of each plane, as last converted
    std::vector<uint8_t> state_;    // mode, blanking, palette and display start, as last seen
};

}  // namespace host
