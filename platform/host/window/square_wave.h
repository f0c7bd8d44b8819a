// The PC speaker as samples: a square wave at the tone that the program set,
// each change placed by its machine time, not by when the sound device asks.
// Sample s stands for a moment of machine time; the mapping trails the clock
// by `delay_us`, so that the changes for a block are known when it is made.
// No sound library here: each window's sound output feeds it, and tests drive
// it directly.
#pragma once
#include <stdint.h>

#include <deque>

namespace host {

struct ToneChange {
    uint64_t t_us;  // machine time
    uint16_t hz;    // 0: silence
};

class SquareWave {
public:
    SquareWave(int rate, int16_t amplitude, uint64_t delay_us);

    // A change of tone, in time order.
    void add(ToneChange c) { pending_.push_back(c); }

    // The next n samples; now_us is the machine time at the call. Each tone
    // starts at the top of its wave. A change that comes too late for its
    // place goes at the first sample still to make; one that starts a tone out
    // of silence is put off by the trail from there instead, and the changes
    // after it move with it: they are then known in time, and every tone
    // keeps its length.
    void render(int16_t* out, int n, uint64_t now_us);

    // Silent, with every change played: the device may stop asking for a
    // while. Calls to render may pause for any time; the next one maps the
    // clock again (as after a drift).
    bool quiet() const { return hz_ == 0 && pending_.empty(); }

    // Drops the changes not yet played, and any tone: for a device that is gone.
    void silence() {
        pending_.clear();
        hz_ = 0;
        put_off_ = false;
    }

    // When the mapping has drifted this far from the clock, it is set again
    // (in silence only, and not while a tone is put off, so that no tone
    // changes its length).
    static constexpr uint64_t DRIFT_LIMIT_US = 20000;

private:
    void anchor(int64_t sample, uint64_t t_us);
    int64_t sample_at(uint64_t t_us) const;
    uint64_t time_at(int64_t sample) const;

    int rate_;
    int16_t amplitude_;
    uint64_t delay_us_;
    std::deque<ToneChange> pending_;
    bool anchored_ = false;
    int64_t anchor_sample_ = 0;  // this sample plays ...
    uint64_t anchor_us_ = 0;     // ... this moment of machine time
    int64_t next_ = 0;           // the next sample to make
    uint16_t hz_ = 0;
    uint32_t phase_ = 0;    // 0 .. rate-1 over one period
    bool put_off_ = false;  // the next change is a late tone, put off
};

}  // namespace host
