// Reading tones back from speaker samples: a square wave around silence (0),
// each tone starting at the top of its wave with a whole number of samples
// in each half period, as the window's speaker makes them.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace winfix {

struct Tone {
    double hz;     // rate / (2 x half period)
    long start;    // first sample
    long samples;  // length
    double ms(int rate) const { return samples * 1000.0 / rate; }
};

std::vector<Tone> find_tones(const std::vector<int16_t>& samples, int rate);

// "3000 Hz for 3.02 ms, 500 Hz for ..." for messages.
std::string describe(const std::vector<Tone>& tones, int rate);

}  // namespace winfix
