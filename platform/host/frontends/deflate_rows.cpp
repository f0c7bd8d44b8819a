// The snapshot's zlib stream: greedy matches one byte back and one row back,
// found 8 bytes at a time, with fixed Huffman codes.
#include "deflate_rows.h"

#include <assert.h>
#include <string.h>

namespace host {

namespace {

// Eight bytes in memory order as one number, the first in the low byte.
inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// 80h in each byte of x that is zero, 0 in the others.
inline uint64_t zero_bytes(uint64_t x) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((x & low7) + low7) | x | low7);
}

// From zero_bytes of a comparison: 80h in byte k (0..5) when bytes k, k + 1
// and k + 2 are equal, where a match of three may start.
inline uint64_t three_equal(uint64_t z) { return z & z >> 8 & z >> 16; }

// How many of the bytes from `from` up to `to` a and b have in common.
uint32_t common(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t to) {
    uint32_t i = from;
    for (; i + 8 <= to; i += 8)
        if (uint64_t x = load64(a + i) ^ load64(b + i)) return i + uint32_t(__builtin_ctzll(x) / 8) - from;
    while (i < to && a[i] == b[i]) ++i;
    return i - from;
}

// How many of the bytes from `from` up to `to` equal v.
uint32_t run(const uint8_t* a, uint32_t from, uint32_t to, uint8_t v) {
    const uint64_t pattern = v * 0x0101010101010101ull;
    uint32_t i = from;
    for (; i + 8 <= to; i += 8)
        if (uint64_t x = load64(a + i) ^ pattern) return i + uint32_t(__builtin_ctzll(x) / 8) - from;
    while (i < to && a[i] == v) ++i;
    return i - from;
}

// The sum of the eight bytes of w, and of each byte times its place (0..7).
// Bytes 2l and 2l + 1 go into the 16-bit lanes l of `even` and `odd`; a
// multiplication gathers a weighted sum of the lanes into the top one, where
// nothing carries in (every partial sum stays below 65,536).
inline void word_sums(uint64_t w, int64_t* sum, int64_t* weighted) {
    const uint64_t lanes = 0x00FF00FF00FF00FFull;
    const uint64_t even = w & lanes, odd = w >> 8 & lanes, pairs = even + odd;
    *sum = int64_t(pairs * 0x0001000100010001ull >> 48);
    // Byte 2l + j has place 2l + j: twice the lane number of each pair, plus
    // one for each odd byte.
    *weighted = int64_t(2 * (pairs * 0x0000000100020003ull >> 48) + (odd * 0x0001000100010001ull >> 48));
}

// Deflate's fixed Huffman codes of the literal/length alphabet, bit-reversed
// as they go out (least significant bit first), with their lengths.
struct FixedCodes {
    uint16_t code[286];
    uint8_t bits[286];
    constexpr FixedCodes() : code(), bits() {
        for (int v = 0; v < 286; ++v) {
            int c = 0, n = 0;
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
constexpr FixedCodes FIXED;

// Match lengths 3..258: the first length of each code 257..285 and its extra
// bits; distances 1..32768: the first of each code 0..29 and its extra bits.
constexpr uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DISTANCE_BASE[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513,   769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

// Each match length as it goes out: its code and extra bits together.
struct LengthCodes {
    uint32_t code[259];
    uint8_t bits[259];
    constexpr LengthCodes() : code(), bits() {
        for (int length = 3; length <= 258; ++length) {
            int i = 28;
            while (LENGTH_BASE[i] > length) --i;
            code[length] = FIXED.code[257 + i] | uint32_t(length - LENGTH_BASE[i]) << FIXED.bits[257 + i];
            bits[length] = uint8_t(FIXED.bits[257 + i] + LENGTH_EXTRA[i]);
        }
    }
};
constexpr LengthCodes LENGTHS;

constexpr uint32_t ADLER_MOD = 65521;

}  // namespace

inline void RowDeflater::Bits::put(uint32_t bits, int n) {
    acc |= uint64_t(bits) << count;
    count += n;
    if (count >= 32) {
        const uint32_t word = uint32_t(acc);
        const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
        memcpy(out, bytes, 4);
        out += 4;
        acc >>= 32;
        count -= 32;
    }
}

RowDeflater::RowDeflater(uint8_t* out, uint32_t row_bytes)
    : start_(out), bits_{out, 0, 0}, row_bytes_(row_bytes) {
    assert(row_bytes >= 1 && row_bytes <= MAX_ROW_BYTES);
    int c = 29;
    while (DISTANCE_BASE[c] > row_bytes) --c;
    // The five bits of the code reversed, then the extra bits (codes 0..3
    // have none, code c >= 4 has c / 2 - 1).
    uint32_t reversed = 0;
    for (int i = 0; i < 5; ++i) reversed |= uint32_t(c >> i & 1) << (4 - i);
    const int extra = c < 4 ? 0 : c / 2 - 1;
    far_code_ = reversed | (row_bytes - DISTANCE_BASE[c]) << 5;
    far_bits_ = 5 + extra;
    bits_.put(0x78, 8);        // deflate, 32 KiB window
    bits_.put(0x01, 8);        // no dictionary, the fastest level, check bits
    bits_.put(1 | 1 << 1, 3);  // the final block, fixed codes
}

inline void RowDeflater::match(Bits& b, uint64_t length, bool far) const {
    const uint32_t distance = far ? far_code_ : 0;  // distance code 0: one byte back
    const int distance_bits = far ? far_bits_ : 5;
    while (length >= 3) {
        uint32_t m = length > 258 ? 258 : uint32_t(length);
        if (length - m > 0 && length - m < 3) m = uint32_t(length - 3);  // leave a match, not one or two bytes
        b.put(LENGTHS.code[m] | distance << LENGTHS.bits[m], LENGTHS.bits[m] + distance_bits);
        length -= m;
    }
}

namespace {

// How the bytes of a row differ from those of the row above in the two sums
// that the Adler-32 takes from a row: of the bytes, and of each byte times
// its place in the row. Only the places where they may differ are added:
// literals and runs; a copy of the row above adds nothing.
struct SumChange {
    int64_t sum = 0, weighted = 0;

    // Bytes at..at + 7 of `row`, only those in `keep`, against `above` (or
    // zeros when there is none).
    void add_word(const uint8_t* row, const uint8_t* above, uint32_t at, uint64_t keep) {
        int64_t s, w;
        word_sums(load64(row + at) & keep, &s, &w);
        sum += s;
        weighted += int64_t(at) * s + w;
        if (above) {
            word_sums(load64(above + at) & keep, &s, &w);
            sum -= s;
            weighted -= int64_t(at) * s + w;
        }
    }
    void add_byte(const uint8_t* row, const uint8_t* above, uint32_t at) {
        const int64_t d = int64_t(row[at]) - (above ? above[at] : 0);
        sum += d;
        weighted += int64_t(at) * d;
    }
    // Bytes from..to - 1 of `row`, which may differ from `above` anywhere
    // but seldom do: 8 at a time, their sums only where they differ.
    void add_span(const uint8_t* row, const uint8_t* above, uint32_t from, uint32_t to) {
        uint32_t i = from;
        for (; i + 8 <= to; i += 8)
            if (!above || load64(row + i) != load64(above + i)) add_word(row, above, i, ~0ull);
        for (; i < to; ++i) add_byte(row, above, i);
    }
};

}  // namespace

void RowDeflater::add_row(const uint8_t* row, const uint8_t* above, bool same_as_above) {
    if (!above) same_as_above = false;
    const uint32_t n = row_bytes_;
    Bits b = bits_;
    SumChange change;
    const auto literal = [&](uint32_t at) {
        b.put(FIXED.code[row[at]], FIXED.bits[row[at]]);
        change.add_byte(row, above, at);
    };
    uint32_t x = 0;
    if (pending_) {
        uint32_t m;
        if (pending_far_) {
            m = same_as_above ? n : common(row, above, 0, n);
        } else {
            m = run(row, 0, n, last_);
            change.add_span(row, above, 0, m);
        }
        pending_ += m;
        x = m;
        if (x < n) {
            match(b, pending_, pending_far_);
            pending_ = 0;
        }
    } else if (first_row_) {
        literal(0);  // nothing before it to match
        x = 1;
    }
    first_row_ = false;
    while (x < n) {
        if (x + 8 <= n) {
            // Where the next 8 bytes could start a match of three, with the
            // byte before or with the row above; literals up to there.
            const uint64_t w = load64(row + x);
            const uint64_t before = x ? load64(row + x - 1) : w << 8 | last_;
            uint64_t starts = three_equal(zero_bytes(w ^ before));
            if (above) starts |= three_equal(zero_bytes(w ^ load64(above + x)));
            if (!starts) {
                for (int k = 0; k < 6; k += 2) {
                    const uint8_t l = uint8_t(w >> (8 * k)), r = uint8_t(w >> (8 * k + 8));
                    b.put(FIXED.code[l] | uint32_t(FIXED.code[r]) << FIXED.bits[l], FIXED.bits[l] + FIXED.bits[r]);
                }
                change.add_word(row, above, x, 0x0000FFFFFFFFFFFFull);
                x += 6;
                continue;
            }
            for (const uint32_t to = x + uint32_t(__builtin_ctzll(starts) / 8); x < to; ++x) literal(x);
        }
        const uint32_t r = run(row, x, n, x ? row[x - 1] : last_);
        const uint32_t c = above ? common(row, above, x, n) : 0;
        const bool far = c >= r;  // the row above when both reach as far: it tends to go on
        const uint32_t m = far ? c : r;
        if (m < 3) {
            literal(x++);
            continue;
        }
        // A run differs from the row above only after the bytes that copy it.
        if (!far) change.add_span(row, above, x + c, x + m);
        x += m;
        if (x == n) {
            pending_ = m;
            pending_far_ = far;
            break;
        }
        match(b, m, far);
    }
    last_ = row[n - 1];
    bits_ = b;

    // The row's sums, then the Adler-32's: byte i of the row adds to s2 the
    // s1 before the row and bytes 0..i, which is n s1 and the sum of (n - i)
    // times byte i.
    row_sum_ += uint64_t(change.sum);
    row_weighted_ += uint64_t(change.weighted);
    s2_ += n * s1_ + n * row_sum_ - row_weighted_;
    s1_ += row_sum_;
    // Reduced before n s1 could overflow.
    if (s2_ >> 40) {
        s1_ %= ADLER_MOD;
        s2_ %= ADLER_MOD;
    }
}

size_t RowDeflater::finish() {
    Bits& b = bits_;
    if (pending_) match(b, pending_, pending_far_);
    pending_ = 0;
    b.put(FIXED.code[256], FIXED.bits[256]);  // end of block
    if (b.count % 8) b.put(0, 8 - b.count % 8);
    const uint32_t adler = uint32_t(s2_ % ADLER_MOD) << 16 | uint32_t(s1_ % ADLER_MOD);
    for (int shift = 24; shift >= 0; shift -= 8) b.put(adler >> shift & 0xFF, 8);
    for (; b.count > 0; b.count -= 8, b.acc >>= 8) *b.out++ = uint8_t(b.acc);
    return size_t(b.out - start_);
}

}  // namespace host
