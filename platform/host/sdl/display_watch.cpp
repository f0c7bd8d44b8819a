// Change tracking over the adapter's planes, row by row.
#include "display_watch.h"

#include <string.h>

#include "display.h"
#include "ega_adapter.h"

namespace host {

namespace {
constexpr int ROW_BYTES = SCREEN_W / 8;
constexpr int PAGE_BYTES = ROW_BYTES * SCREEN_H;

// Everything besides the planes that the displayed frame depends on.
std::vector<uint8_t> display_state(const EgaAdapter& a) {
    std::vector<uint8_t> s;
    s.push_back(a.mode());
    s.push_back(a.blanked());
    for (int i = 0; i < 16; ++i) s.push_back(a.attr(i));
    uint16_t start = a.display_start();
    s.push_back(uint8_t(start >> 8));
    s.push_back(uint8_t(start));
    return s;
}
}  // namespace

void RowSpan::add(int a, int b) {
    if (a >= b) return;
    if (empty()) {
        x0 = int16_t(a);
        x1 = int16_t(b);
        return;
    }
    if (a < x0) x0 = int16_t(a);
    if (b > x1) x1 = int16_t(b);
}

DisplayWatch::DisplayWatch()
    : frame_(SCREEN_W * SCREEN_H, 0), planes_(4 * PAGE_BYTES, 0) {}

void DisplayWatch::update(std::vector<RowSpan>* changed) {
    changed->assign(SCREEN_H, RowSpan());
    const EgaAdapter& a = ega();
    std::vector<uint8_t> state = display_state(a);
    uint16_t start = a.display_start();
    // A page that wraps around the end of the planes is not tracked: converted each time.
    bool wraps = uint32_t(start) + PAGE_BYTES > 65536;
    bool all = state != state_ || wraps;
    state_ = state;
    for (int y = 0; y < SCREEN_H; ++y) {
        RowSpan& span = (*changed)[y];
        if (all) span.add(0, SCREEN_W);
        for (int p = 0; p < 4 && !wraps; ++p) {
            const uint8_t* now = a.plane_data(p) + start + y * ROW_BYTES;
            uint8_t* seen = &planes_[p * PAGE_BYTES + y * ROW_BYTES];
            if (memcmp(now, seen, ROW_BYTES) == 0) continue;
            int first = 0, last = ROW_BYTES - 1;
            while (now[first] == seen[first]) ++first;
            while (now[last] == seen[last]) --last;
            memcpy(seen + first, now + first, size_t(last - first + 1));
            span.add(first * 8, (last + 1) * 8);
        }
        if (span.empty()) continue;
        a.displayed_span(frame_.data(), y, span.x0, span.x1);
    }
}

}  // namespace host
