// Square-wave synthesis against machine time.
#include "square_wave.h"

namespace host {

SquareWave::SquareWave(int rate, int16_t amplitude, uint64_t delay_us)
    : rate_(rate), amplitude_(amplitude), delay_us_(delay_us) {}

void SquareWave::anchor(int64_t sample, uint64_t t_us) {
    anchored_ = true;
    anchor_sample_ = sample;
    anchor_us_ = t_us;
}

int64_t SquareWave::sample_at(uint64_t t_us) const {
    int64_t dt = int64_t(t_us - anchor_us_);
    int64_t scaled = dt * rate_;
    // Floor division, also before the anchor.
    int64_t q = scaled / 1000000;
    if (scaled % 1000000 < 0) --q;
    return anchor_sample_ + q;
}

uint64_t SquareWave::time_at(int64_t sample) const {
    return anchor_us_ + uint64_t((sample - anchor_sample_) * 1000000 / rate_);
}

void SquareWave::render(int16_t* out, int n, uint64_t now_us) {
    uint64_t target = now_us > delay_us_ ? now_us - delay_us_ : 0;
    if (!anchored_) {
        anchor(next_, target);
    } else if (hz_ == 0 && !put_off_) {
        uint64_t t = time_at(next_);
        uint64_t drift = t > target ? t - target : target - t;
        if (drift > DRIFT_LIMIT_US) anchor(next_, target);
    }
    for (int i = 0; i < n; ++i) {
        int64_t s = next_ + i;
        while (!pending_.empty()) {
            ToneChange c = pending_.front();
            int64_t at = sample_at(c.t_us);
            if (at > s) break;
            if (hz_ == 0 && c.hz != 0 && at < s) {
                anchor(s + int64_t(delay_us_) * rate_ / 1000000, c.t_us);
                put_off_ = true;
                break;
            }
            pending_.pop_front();
            put_off_ = false;
            if (c.hz != hz_) {
                hz_ = c.hz;
                phase_ = 0;
            }
        }
        if (hz_ == 0) {
            out[i] = 0;
            continue;
        }
        out[i] = phase_ * 2 < uint32_t(rate_) ? amplitude_ : int16_t(-amplitude_);
        phase_ = uint32_t((uint64_t(phase_) + hz_) % uint32_t(rate_));
    }
    next_ += n;
}

}  // namespace host
