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
void display_state(const EgaAdapter& a, std::vector<uint8_t>* out) {
    std::vector<uint8_t>& s = *out;
    s.clear();
    s.push_back(a.mode());
    s.push_back(a.blanked());
    for (int i = 0; i < 16; ++i) s.push_back(a.attr(i));
    uint16_t start = a.display_start();
    s.push_back(uint8_t(start >> 8));
    s.push_back(uint8_t(start));
}
}  // namespace

void RowSpan::add(int a, int b) {
    if (a >= b) return;
    for (int c = a / 8; c <= (b - 1) / 8; ++c) cells[c >> 6] |= uint64_t(1) << (c & 63);
    if (empty()) {
        x0 = int16_t(a);
        x1 = int16_t(b);
        return;
    }
    if (a < x0) x0 = int16_t(a);
    if (b > x1) x1 = int16_t(b);
}

ChangedRows::ChangedRows() : spans_(SCREEN_H) { rows_.reserve(SCREEN_H); }

void ChangedRows::clear() {
    for (int16_t y : rows_) spans_[y] = RowSpan();
    rows_.clear();
}

DisplayWatch::DisplayWatch()
    : memory_(SCREEN_W * SCREEN_H + PAGE_BYTES * sizeof(uint32_t)),
      frame_(memory_.data()),
      cells_(reinterpret_cast<uint32_t*>(memory_.data() + SCREEN_W * SCREEN_H)) {}

void DisplayWatch::update(ChangedRows* changed) {
    changed->clear();
    EgaAdapter& a = ega();
    const uint32_t since = look_;
    look_ = a.take_look();
    display_state(a, &state_now_);
    uint16_t start = a.display_start();
    // A page that wraps around the end of the planes is not tracked: converted each time.
    bool wraps = uint32_t(start) + PAGE_BYTES > 65536;
    bool all = state_now_ != state_ || wraps;
    state_.swap(state_now_);
    const uint32_t* cells = a.cells();
    // First the blocks to compare, their cells fetched ahead all at once: they
    // are mostly out of the cache after a frame's sleep, and waiting for each
    // in turn would cost more than the comparing.
    blocks_.clear();
    if (!wraps) {
        for (int y = 0; y < SCREEN_H; ++y) {
            const uint16_t line = uint16_t(start + y * ROW_BYTES);
            // Only memory written since the last look can differ from
            // what was seen, unless the page moved.
            if (!all && !a.written_since(since, line, ROW_BYTES)) continue;
            for (int c0 = 0; c0 < ROW_BYTES; c0 += EgaAdapter::WRITTEN_BLOCK) {
                int n = ROW_BYTES - c0 < EgaAdapter::WRITTEN_BLOCK ? ROW_BYTES - c0
                                                                   : EgaAdapter::WRITTEN_BLOCK;
                if (!all && !a.written_since(since, uint16_t(line + c0), n)) continue;
                __builtin_prefetch(cells + line + c0);
                __builtin_prefetch(&cells_[y * ROW_BYTES + c0]);
                blocks_.push_back({int16_t(y), int8_t(c0), int8_t(n)});
            }
        }
    }
    // A row's blocks are compared cell by cell.
    for (const Block& b : blocks_) {
        const uint32_t* now = cells + uint16_t(start + b.y * ROW_BYTES);
        uint32_t* seen = &cells_[b.y * ROW_BYTES];
        for (int c = b.c0; c < b.c0 + b.n; ++c) {
            if (now[c] == seen[c]) continue;
            seen[c] = now[c];
            changed->add_cell(b.y, c);
        }
    }
    if (all)
        for (int y = 0; y < SCREEN_H; ++y) changed->add(y, 0, SCREEN_W);
    for (int16_t y : changed->rows())
        (*changed)[y].each_run([&](int x0, int x1) { a.displayed_span(frame_, y, x0, x1); });
}

void DisplayWatch::restore(int y, int x0, int x1) {
    ega().displayed_span(frame_, y, x0 & ~7, (x1 + 7) & ~7);
}

}  // namespace host
