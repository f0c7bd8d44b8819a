// Snapshots as PNG files, written straight from the planes.
#include "png_io.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "display.h"

namespace host {

namespace {

constexpr int ROW = 1 + SCREEN_W / 2;  // the filter byte (none), then the pixels
constexpr uint32_t RAW = ROW * SCREEN_H;

// The CRC-32 of a chunk (reflected, polynomial EDB88320h), a byte a step:
// chunks other than the picture's few KiB are a few dozen bytes.
uint32_t crc_of(const uint8_t* data, size_t n) {
    static const struct Table {
        uint32_t t[256];
        Table() {
            for (uint32_t b = 0; b < 256; ++b) {
                uint32_t c = b;
                for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ c >> 1 : c >> 1;
                t[b] = c;
            }
        }
    } table;
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table.t[(c ^ data[i]) & 0xFF] ^ c >> 8;
    return ~c;
}

void put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

// Appends a chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::vector<uint8_t>* out, const char type[4], const uint8_t* data, size_t n) {
    put32(out, uint32_t(n));
    size_t at = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data, data + n);
    put32(out, crc_of(out->data() + at, n + 4));
}

// The fixed Huffman codes of deflate's literal/length alphabet, bit-reversed
// as they go out (least significant bit first), with their lengths.
struct FixedCodes {
    uint16_t code[286];
    uint8_t bits[286];
    FixedCodes() {
        for (int v = 0; v < 286; ++v) {
            int c, n;
            if (v < 144) c = 0x30 + v, n = 8;
            else if (v < 256) c = 0x190 + v - 144, n = 9;
            else if (v < 280) c = v - 256, n = 7;
            else c = 0xC0 + v - 280, n = 8;
            int r = 0;
            for (int i = 0; i < n; ++i) r |= (c >> i & 1) << (n - 1 - i);
            code[v] = uint16_t(r);
            bits[v] = uint8_t(n);
        }
    }
};
const FixedCodes FIXED;

// Match lengths 3..258: the first length of each code 257..285 and its extra bits.
const uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

struct BitWriter {
    uint8_t* out;
    uint64_t acc = 0;
    int n = 0;
    void put(uint32_t v, int bits) {
        acc |= uint64_t(v) << n;
        n += bits;
        while (n >= 8) {
            *out++ = uint8_t(acc);
            acc >>= 8;
            n -= 8;
        }
    }
    void literal(uint8_t v) { put(FIXED.code[v], FIXED.bits[v]); }
    // A match of `length` bytes at distance 1 (the byte before again).
    void repeat(int length) {
        int i = 28;
        while (LENGTH_BASE[i] > length) --i;
        put(FIXED.code[257 + i], FIXED.bits[257 + i]);
        put(uint32_t(length - LENGTH_BASE[i]), LENGTH_EXTRA[i]);
        put(0, 5);  // distance code 0: one byte back
    }
};

// How many bytes from p on (at most n) equal *p.
uint32_t run_length(const uint8_t* p, uint32_t n) {
    const uint64_t pattern = uint64_t(*p) * 0x0101010101010101ull;
    uint32_t j = 1;
    while (j + 8 <= n) {
        uint64_t w;
        memcpy(&w, p + j, 8);
        if (uint64_t x = w ^ pattern) return j + uint32_t(__builtin_ctzll(x) / 8);
        j += 8;
    }
    while (j < n && p[j] == *p) ++j;
    return j;
}

// The picture as a zlib stream of one fixed-code deflate block in which every
// run of equal bytes is a literal and matches one byte back: the snapshots are
// mostly runs, and this takes one pass with no tables to build. The Adler-32
// goes along run by run. Returns the stream's length.
size_t deflate_runs(const uint8_t* raw, uint32_t size, uint8_t* out) {
    static_assert(uint64_t(RAW) * RAW * 512 < UINT64_MAX / 2, "the sums would overflow");
    out[0] = 0x78;  // deflate, 32 KiB window
    out[1] = 0x01;  // no dictionary, check bits
    BitWriter w{out + 2};
    w.put(1 | 1 << 1, 3);  // the final block, fixed codes
    // The sums need no reduction on the way: s1 stays below 1 + 255 * size
    // and s2 below size * s1 + 255 * size * size, far inside 64 bits for a
    // snapshot, so they are reduced once at the end.
    uint64_t s1 = 1, s2 = 0;
    for (uint32_t i = 0; i < size;) {
        const uint8_t v = raw[i];
        const uint64_t n = run_length(raw + i, size - i);
        s2 += n * s1 + v * (n * (n + 1) / 2);
        s1 += n * v;
        w.literal(v);
        int left = int(n - 1);
        while (left >= 3) {
            int m = left > 258 ? 258 : left;
            if (left - m > 0 && left - m < 3) m = left - 3;  // leave a match, not one or two bytes
            w.repeat(m);
            left -= m;
        }
        while (left-- > 0) w.literal(v);
        i += uint32_t(n);
    }
    w.put(FIXED.code[256], FIXED.bits[256]);  // end of block
    if (w.n > 0) w.put(0, 8 - w.n);
    const uint32_t adler = uint32_t(s2 % 65521 << 16 | s1 % 65521);
    for (int shift = 24; shift >= 0; shift -= 8) *w.out++ = uint8_t(adler >> shift);
    return size_t(w.out - out);
}

}  // namespace

// The snapshot as a colour-mapped PNG at 4 bits a pixel, straight from the
// planes: the palette is the 16 colours that the palette registers show, rows
// are unfiltered and packed as runs (deflate_runs), all in one write.
bool write_snapshot_png(const std::string& path, std::string* error) {
    static uint8_t raw[RAW];
    uint8_t colours[16];
    displayed_nibbles(raw + 1, ROW, colours);
    for (int y = 0; y < SCREEN_H; ++y) raw[y * ROW] = 0;

    std::vector<uint8_t> file;
    file.reserve(8192);
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file.insert(file.end(), SIGNATURE, SIGNATURE + 8);
    // Width, height, 4 bits, colour type 3 (palette), deflate, standard
    // filtering, no interlace.
    const uint8_t header[13] = {0, 0, uint8_t(SCREEN_W >> 8), uint8_t(SCREEN_W), 0, 0,
                                uint8_t(SCREEN_H >> 8), uint8_t(SCREEN_H), 4, 3, 0, 0, 0};
    put_chunk(&file, "IHDR", header, sizeof header);
    uint8_t palette[16 * 3];
    for (int c = 0; c < 16; ++c) {
        uint32_t rgb = ega_colour_rgb(colours[c]);
        palette[3 * c] = uint8_t(rgb >> 16);
        palette[3 * c + 1] = uint8_t(rgb >> 8);
        palette[3 * c + 2] = uint8_t(rgb);
    }
    put_chunk(&file, "PLTE", palette, sizeof palette);
    // At worst nine bits a byte (no runs at all), and the stream's own bytes.
    static uint8_t packed[RAW * 9 / 8 + 64];
    put_chunk(&file, "IDAT", packed, deflate_runs(raw, RAW, packed));
    put_chunk(&file, "IEND", nullptr, 0);

    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    size_t at = 0;
    while (fd >= 0 && at < file.size()) {
        ssize_t n = write(fd, file.data() + at, file.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += size_t(n);
    }
    int saved = errno;
    bool ok = fd >= 0 && at == file.size();
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        *error = "cannot write the snapshot " + path + ": " + strerror(saved) +
                 " (does its folder exist and is it writable?)";
        if (fd >= 0) unlink(path.c_str());
        return false;
    }
    return true;
}

}  // namespace host
