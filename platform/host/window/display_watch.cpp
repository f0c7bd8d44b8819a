// Change tracking over the adapter's planes, row by row.
#include "display_watch.h"

#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>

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
    cover(a, b);
}

ChangedRows::ChangedRows() : spans_(SCREEN_H) {}

void ChangedRows::clear() {
    each_row_down([&](int16_t y) { spans_[y] = RowSpan(); });
    memset(listed_, 0, sizeof listed_);
}

DisplayWatch::DisplayWatch() : frame_(SCREEN_W * SCREEN_H), cells_(PAGE_BYTES) {}

void DisplayWatch::add_block(uint16_t line, int y, int c0, int n) {
    __builtin_prefetch(ega().cells() + uint16_t(line + c0));
    __builtin_prefetch(&cells_[y * ROW_BYTES + c0]);
    blocks_.push_back({int16_t(y), int8_t(c0), int8_t(n)});
}

void DisplayWatch::update(ChangedRows* changed) {
    changed->clear();
    EgaAdapter& a = ega();
    display_state(a, &state_now_);
    uint16_t start = a.display_start();
    // A page that wraps around the end of the planes is not tracked: converted each time.
    bool wraps = uint32_t(start) + PAGE_BYTES > 65536;
    bool all = state_now_ != state_ || wraps || !looked_;
    looked_ = true;
    state_.swap(state_now_);
    const uint32_t* cells = a.cells();
    // First the blocks to compare, their cells fetched ahead all at once: they
    // are mostly out of the cache after a frame's sleep, and waiting for each
    // in turn would cost more than the comparing.
    blocks_.clear();
    if (all && !wraps) {
        for (int y = 0; y < SCREEN_H; ++y)
            for (int c0 = 0; c0 < ROW_BYTES; c0 += EgaAdapter::WRITTEN_BLOCK)
                add_block(uint16_t(start + y * ROW_BYTES), y, c0,
                          std::min(EgaAdapter::WRITTEN_BLOCK, ROW_BYTES - c0));
    } else if (!wraps) {
        // Only memory written since the last look can differ from what was
        // seen: the page's written blocks, from the adapter's map. A block
        // lies in one row or across the end of one and the start of the next.
        const uint32_t first = start >> EgaAdapter::WRITTEN_SHIFT;
        const uint32_t last = uint32_t(start + PAGE_BYTES - 1) >> EgaAdapter::WRITTEN_SHIFT;
        const uint64_t* map = a.written_map();
        for (uint32_t w = first / 64; w <= last / 64; ++w) {
            uint64_t bits = map[w];
            if (w == first / 64) bits &= ~uint64_t(0) << (first % 64);
            if (w == last / 64 && last % 64 != 63) bits &= (uint64_t(2) << (last % 64)) - 1;
            for (; bits; bits &= bits - 1) {
                const uint32_t block = 64 * w + uint32_t(__builtin_ctzll(bits));
                uint32_t lo = std::max<uint32_t>(block * EgaAdapter::WRITTEN_BLOCK, start) - start;
                const uint32_t hi = std::min<uint32_t>((block + 1) * EgaAdapter::WRITTEN_BLOCK,
                                                       start + PAGE_BYTES) -
                                    start;
                while (lo < hi) {
                    const int y = int(lo / ROW_BYTES), c0 = int(lo % ROW_BYTES);
                    const int n = std::min(int(hi - lo), ROW_BYTES - c0);
                    add_block(uint16_t(start + y * ROW_BYTES), y, c0, n);
                    lo += uint32_t(n);
                }
            }
        }
    }
    a.forget_written();
    // A row's blocks are compared cell by cell.
    for (const Block& b : blocks_) {
        const uint32_t* now = cells + uint16_t(start + b.y * ROW_BYTES);
        uint32_t* seen = &cells_[b.y * ROW_BYTES];
        auto compare = [&](int c) {
            const uint32_t d = now[c] ^ seen[c];
            if (!d) return;
            seen[c] = now[c];
            changed->add_cell(b.y, c, uint8_t(d | d >> 8 | d >> 16 | d >> 24));
        };
        int c = b.c0;
        const int end = b.c0 + b.n;
#if defined(__SSE2__)
        // Four cells at a time; mostly one or two of a block changed.
        for (; c + 4 <= end; c += 4) {
            const __m128i d =
                _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(now + c)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(seen + c)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF) continue;
            for (int k = c; k < c + 4; ++k) compare(k);
        }
#endif
        for (; c < end; ++c) compare(c);
    }
    if (all)
        for (int y = 0; y < SCREEN_H; ++y) changed->add(y, 0, SCREEN_W);
    changed->each_row_down([&](int16_t y) {
        (*changed)[y].each_run([&](int x0, int x1) { a.displayed_span(frame_.data(), y, x0, x1); });
    });
}

void DisplayWatch::restore(int y, int x0, int x1) {
    ega().displayed_span(frame_.data(), y, x0 & ~7, (x1 + 7) & ~7);
}

}  // namespace host
