// The six reference snapshots of tests/snapshots as display memory, for the
// benchmarks that encode snapshots: loaded once, put on the screen in turn.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// A reference snapshot as plane bytes: cells[offset], plane p in bits 8p..8p+7.
struct Picture {
    std::vector<uint32_t> cells;
};

// The six pictures, in the order of a demo run; false with the reason when
// one cannot be read or has a colour outside the default palette.
bool load_reference_pictures(std::vector<Picture>* pictures, std::string* error);

// Puts the picture into the adapter's planes (mode 10h already set).
void show(const Picture& pic);
