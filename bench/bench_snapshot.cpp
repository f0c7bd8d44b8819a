// One headless snapshot (`snap`) against libpng at zlib's fastest level
// writing the same colour-mapped 4-bit PNG (unfiltered rows) from the picture
// already as nibbles, in the same rounds: encoding into memory
// (encode_snapshot_png from the planes), and the whole file
// (write_snapshot_png). The pictures are the six reference snapshots of
// tests/snapshots, put into display memory with the default palette.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "display.h"
#include "ega.h"
#include "ega_probe.h"
#include "pc.h"
#include "png_io.h"
#include "reference_pictures.h"

namespace fs = std::filesystem;

namespace {

// Two 4-bit pixels to a byte: 640 / 2 = 320.
constexpr int ROW_BYTES = host::SCREEN_W / 2;

// libpng's side, into `out` (a file, or memory when null).
bool libpng_png(FILE* out, std::vector<uint8_t>* memory, const uint8_t* nibbles,
                const uint8_t colours[16]) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so a failure in any later call frees both
    // structures and returns false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    if (out) {
        png_init_io(png, out);
    } else {
        // Clearing keeps the capacity, so later pictures reuse the memory already reserved.
        memory->clear();
        png_set_write_fn(
            png, memory,
            [](png_structp p, png_bytep data, png_size_t n) {
                auto* m = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                m->insert(m->end(), data, data + n);
            },
            nullptr);
    }
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, host::SCREEN_W, host::SCREEN_H, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette is built from the colours the caller passes, in index order, and has to be set
    // before png_write_info, which writes it out ahead of the rows.
    png_color palette[16];
    for (int c = 0; c < 16; ++c) {
        const uint32_t rgb = host::ega_colour_rgb(colours[c]);
        palette[c] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    }
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (int y = 0; y < host::SCREEN_H; ++y) png_write_row(png, nibbles + y * ROW_BYTES);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool libpng_file(const std::string& path, const uint8_t* nibbles, const uint8_t colours[16]) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = libpng_png(f, nullptr, nibbles, colours);
    // fclose comes first in the test so that the file is closed even when libpng failed; a failed
    // write of the last buffered bytes also counts as a failure.
    return fclose(f) == 0 && ok;
}

void BM_snapshot_vs_libpng(benchmark::State& state) {
    std::vector<Picture> pictures;
    std::string error;
    if (!load_reference_pictures(&pictures, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::string tmpl = (fs::temp_directory_path() / "3dfxwrec-benchsnap-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    const std::string ours_path = tmpl + "/ours.png", theirs_path = tmpl + "/libpng.png";

    host::machine_reset();
    setmode(16);
    using clock = std::chrono::steady_clock;
    const auto seconds = [](clock::time_point a, clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    double ours_s = 0, libpng_s = 0, ours_file_s = 0, libpng_file_s = 0;
    size_t ours_bytes = 0, libpng_bytes = 0;
    std::vector<uint8_t> nibbles(ROW_BYTES * host::SCREEN_H), memory;
    memory.reserve(1 << 20);
    for (auto _ : state) {
        double round_s = 0;
        for (const Picture& pic : pictures) {
            show(pic);
            uint8_t colours[16];
            host::displayed_nibbles(nibbles.data(), ROW_BYTES, colours);
            const uint8_t* ours;
            auto t0 = clock::now();
            const size_t ours_size = host::encode_snapshot_png(&ours);
            auto t1 = clock::now();
            const bool theirs_ok = libpng_png(nullptr, &memory, nibbles.data(), colours);
            auto t2 = clock::now();
            const bool ours_file_ok = host::write_snapshot_png(ours_path, &error);
            auto t3 = clock::now();
            const bool theirs_file_ok = libpng_file(theirs_path, nibbles.data(), colours);
            auto t4 = clock::now();
            if (!theirs_ok || !theirs_file_ok || !ours_file_ok) {
                state.SkipWithError(ours_file_ok ? "libpng could not write its PNG"
                                                 : error.c_str());
                break;
            }
            ours_s += seconds(t0, t1);
            libpng_s += seconds(t1, t2);
            ours_file_s += seconds(t2, t3);
            libpng_file_s += seconds(t3, t4);
            round_s += seconds(t0, t1);
            ours_bytes += ours_size;
            libpng_bytes += memory.size();
        }
        state.SetIterationTime(round_s);
    }
    fs::remove_all(tmpl);
    const double n = double(state.iterations()) * double(pictures.size());
    state.counters["ours_us"] = ours_s / n * 1e6;
    state.counters["libpng_us"] = libpng_s / n * 1e6;
    state.counters["ratio"] = libpng_s > 0 ? ours_s / libpng_s : 0;
    state.counters["ours_file_us"] = ours_file_s / n * 1e6;
    state.counters["libpng_file_us"] = libpng_file_s / n * 1e6;
    state.counters["file_ratio"] = libpng_file_s > 0 ? ours_file_s / libpng_file_s : 0;
    state.counters["ours_bytes"] = double(ours_bytes) / n;
    state.counters["libpng_bytes"] = double(libpng_bytes) / n;
}
BENCHMARK(BM_snapshot_vs_libpng)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
