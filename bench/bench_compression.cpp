// zlib, which the program uses on both platforms, against libdeflate, which
// the Linux build used before, for the two things the program asks of them:
// packing one snapshot's picture (the rows filtered Up that png_io hands to
// zlib_pack, taken back out of the program's own PNG of each reference
// picture) and the CRC-32 of the payload in the copy's 8 KiB chunks. Built
// only where libdeflate's headers are installed (libdeflate-dev).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "crc32.h"
#include "display.h"
#include "ega.h"
#include "install_layout.h"
#include "pc.h"
#include "png_io.h"
#include "reference_pictures.h"
#include "zlib_pack.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds(clock_type::time_point a, clock_type::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The picture data that the program packed into its PNG (the IDAT chunk),
// inflated again: what zlib_pack is given for this screen.
bool packed_rows(std::vector<uint8_t>* rows, std::string* error) {
    const uint8_t* file;
    const size_t size = host::encode_snapshot_png(&file);
    for (size_t at = 8; size && at + 12 <= size;) {
        const uint32_t n = get32(file + at);
        if (memcmp(file + at + 4, "IDAT", 4) == 0) {
            rows->assign(size_t(host::SCREEN_W / 2 + 1) * host::SCREEN_H, 0);
            uLongf len = uLongf(rows->size());
            if (uncompress(rows->data(), &len, file + at + 8, n) == Z_OK && len == rows->size())
                return true;
            *error = "the snapshot's picture data does not inflate to its rows";
            return false;
        }
        at += 12 + size_t(n);
    }
    *error = "the program wrote no PNG with picture data";
    return false;
}

// Each reference picture's rows packed by the program's zlib_pack (zlib at
// level 1), by libdeflate at level 2 (the Linux build's choice until
// 2027-01-01) and at level 1, in the same rounds.
void BM_pack_zlib_vs_libdeflate(benchmark::State& state) {
    std::vector<Picture> pictures;
    std::string error;
    if (!load_reference_pictures(&pictures, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    host::machine_reset();
    setmode(16);
    std::vector<std::vector<uint8_t>> screens;
    for (const Picture& pic : pictures) {
        show(pic);
        std::vector<uint8_t> rows;
        if (!packed_rows(&rows, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        screens.push_back(std::move(rows));
    }
    libdeflate_compressor* level2 = libdeflate_alloc_compressor(2);
    libdeflate_compressor* level1 = libdeflate_alloc_compressor(1);
    const size_t room = host::zlib_pack_bound(screens[0].size()) + 1024;
    std::vector<uint8_t> out(room);
    double zlib_s = 0, ld2_s = 0, ld1_s = 0;
    size_t zlib_bytes = 0, ld2_bytes = 0, ld1_bytes = 0;
    for (auto _ : state) {
        double round_s = 0;
        for (const std::vector<uint8_t>& rows : screens) {
            auto t0 = clock_type::now();
            const size_t z = host::zlib_pack(rows.data(), rows.size(), out.data(), room);
            auto t1 = clock_type::now();
            const size_t d2 =
                libdeflate_zlib_compress(level2, rows.data(), rows.size(), out.data(), room);
            auto t2 = clock_type::now();
            const size_t d1 =
                libdeflate_zlib_compress(level1, rows.data(), rows.size(), out.data(), room);
            auto t3 = clock_type::now();
            if (!z || !d2 || !d1) {
                state.SkipWithError("a compressor failed");
                break;
            }
            zlib_s += seconds(t0, t1);
            ld2_s += seconds(t1, t2);
            ld1_s += seconds(t2, t3);
            round_s += seconds(t0, t1);
            zlib_bytes += z;
            ld2_bytes += d2;
            ld1_bytes += d1;
        }
        state.SetIterationTime(round_s);
    }
    libdeflate_free_compressor(level2);
    libdeflate_free_compressor(level1);
    const double n = double(state.iterations()) * double(screens.size());
    state.counters["zlib_us"] = zlib_s / n * 1e6;
    state.counters["libdeflate2_us"] = ld2_s / n * 1e6;
    state.counters["libdeflate1_us"] = ld1_s / n * 1e6;
    state.counters["ratio"] = ld2_s > 0 ? zlib_s / ld2_s : 0;
    state.counters["zlib_bytes"] = double(zlib_bytes) / n;
    state.counters["libdeflate2_bytes"] = double(ld2_bytes) / n;
    state.counters["libdeflate1_bytes"] = double(ld1_bytes) / n;
    state.counters["rows_bytes"] = double(screens[0].size());
}
BENCHMARK(BM_pack_zlib_vs_libdeflate)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The copy's CRC-32 (the service: zlib's) over a payload of the installer's
// length (the demo's and the real one's are the same), 8 KiB at a time,
// against libdeflate's of the same chunks in the same rounds.
void BM_crc32_zlib_vs_libdeflate(benchmark::State& state) {
    std::string payload(INSTALLER_LENGTH - PAYLOAD_OFFSET, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + (i >> 9));
    auto in_chunks = [&](auto&& crc) {
        uint32_t c = 0;
        for (size_t at = 0; at < payload.size(); at += 8192)
            c = crc(c, payload.data() + at, std::min<size_t>(8192, payload.size() - at));
        return c;
    };
    double ours_s = 0, libdeflate_s = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        uint32_t ours = in_chunks([](uint32_t c, const char* p, size_t n) {
            return crc32_update(c, p, static_cast<uint32_t>(n));
        });
        auto t1 = clock_type::now();
        uint32_t theirs = in_chunks([](uint32_t c, const char* p, size_t n) {
            return static_cast<uint32_t>(libdeflate_crc32(c, p, n));
        });
        auto t2 = clock_type::now();
        if (ours != theirs) {
            state.SkipWithError("the CRCs differ");
            break;
        }
        ours_s += seconds(t0, t1);
        libdeflate_s += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["zlib_ms"] = ours_s / n * 1e3;
    state.counters["libdeflate_ms"] = libdeflate_s / n * 1e3;
    state.counters["ratio"] = libdeflate_s > 0 ? ours_s / libdeflate_s : 0;
    state.counters["payload_bytes"] = double(payload.size());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(payload.size()));
}
BENCHMARK(BM_crc32_zlib_vs_libdeflate)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
