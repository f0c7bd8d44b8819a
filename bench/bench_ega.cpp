// Speed of the graphics library on the adapter model, and of the model's raw
// display memory access.
#include <benchmark/benchmark.h>

#include "ega.h"
#include "pc.h"
#include "video.h"

namespace {

// Puts the adapter model and the drawing library into the same known state for each benchmark
// here, ahead of its timed loop, so the set-up is not measured and no earlier benchmark's settings
// carry over.
void drawing_state() {
    host::video_reset();
    usepage(0);
    setmode(0x10);
    setega(0);
}

void BM_clearpage(benchmark::State& state) {
    drawing_state();
    setcolour(9);
    for (auto _ : state) clearpage();
    // 640 x 350 pixels at eight to a byte make 28,000.
    state.SetItemsProcessed(state.iterations() * 28000);  // bytes per plane
}
BENCHMARK(BM_clearpage);

void BM_squarefill_whole_screen(benchmark::State& state) {
    drawing_state();
    setcolour(1);
    for (auto _ : state) squarefill(0, 0, 639, 349);
    // The same count as in BM_clearpage, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * 28000);
}
BENCHMARK(BM_squarefill_whole_screen);

void BM_bigtext_title(benchmark::State& state) {
    drawing_state();
    setcolour(15);
    for (auto _ : state) bigtext(192, 40, "3Dfx Wreckovania");
    state.SetItemsProcessed(state.iterations() * 16);  // characters
}
BENCHMARK(BM_bigtext_title);

void BM_getpixel(benchmark::State& state) {
    drawing_state();
    int16_t x = 0, y = 0;
    unsigned sum = 0;
    for (auto _ : state) {
        sum += getpixel(x, y);
        // Walks each row left to right, then goes back to the top after (639, 349), so the
        // coordinates stay on the screen however many iterations run.
        if (++x == 640) {
            x = 0;
            if (++y == 350) y = 0;
        }
    }
    // Using the sum keeps the compiler from dropping the reads.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_getpixel);

void BM_adapter_byte_read(benchmark::State& state) {
    drawing_state();
    uint16_t off = 0;
    unsigned sum = 0;
    for (auto _ : state) {
        sum += vmem_read(0xA000, off);
        // Wraps from FFFFh to 0, so the reads go through the whole 64 KiB segment.
        off = uint16_t(off + 1);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_adapter_byte_read);

void BM_adapter_byte_write(benchmark::State& state) {
    drawing_state();
    uint16_t off = 0;
    for (auto _ : state) {
        vmem_write(0xA000, off, uint8_t(off));
        off = uint16_t(off + 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_adapter_byte_write);

}  // namespace
