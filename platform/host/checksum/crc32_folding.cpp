// The CRC-32 by folding with carry-less multiplication (PCLMULQDQ). Four
// 128-bit accumulators take the first 64 bytes; each step multiplies every one
// by x^512 modulo the polynomial P and adds the next 64 bytes, so the four
// chains of multiplications overlap. At the end the four fold into one, the
// 16-byte steps that are left fold in, the 128 bits reduce to the 32 of the
// remainder (by x^96, by x^64, then Barrett's reduction), and the last few
// bytes go a bit at a time.
//
// The reflected CRC keeps the first bit of the data in bit 0, so in a 128-bit
// accumulator the low qword holds the higher powers. Multiplying a part of it
// by x^n means multiplying by x^n mod P, a 32-bit remainder; the carry-less
// product of two reflected numbers lands one bit lower than their product
// would, which the constants make up for by standing in bits 1 to 32 (as 33-bit
// reflections whose bit 0, for x^32, is 0). Every constant is worked out below
// from the polynomial.
#include <immintrin.h>

#include "crc32_ways.h"

namespace {

constexpr uint32_t REFLECTED_POLY = 0xEDB88320u;  // P without x^32, x^0 in bit 31

// x^e mod P, reflected: bit i holds the coefficient of x^(31 - i).
constexpr uint32_t x_power_mod(uint32_t e) {
    uint32_t r = 0x80000000u;  // x^0
    for (; e; --e) r = (r >> 1) ^ ((r & 1) ? REFLECTED_POLY : 0);  // times x
    return r;
}

// The multiplier that moves a qword's contribution on by x^e, in bits 1 to 32.
constexpr uint64_t by_x_power(uint32_t e) { return uint64_t(x_power_mod(e)) << 1; }

// The low `bits` bits of v in the opposite order.
constexpr uint64_t reflect(uint64_t v, int bits) {
    uint64_t r = 0;
    for (int i = 0; i < bits; ++i)
        if (v >> i & 1) r |= uint64_t(1) << (bits - 1 - i);
    return r;
}

// P with x^k in bit k, x^32 included.
constexpr uint64_t POLY = uint64_t(1) << 32 | reflect(REFLECTED_POLY, 32);

// floor(x^64 / P), by long division, with x^k in bit k.
constexpr uint64_t barrett_quotient() {
    uint64_t rest = 0, quotient = 0;
    for (int i = 64; i >= 0; --i) {
        rest = rest << 1 | (i == 64);
        if (rest >> 32 & 1) {
            rest ^= POLY;
            quotient |= uint64_t(1) << i;
        }
    }
    return quotient;
}

// A fold over n bits multiplies the low qword by x^(n + 64) and the high one by
// x^n. A qword's product with a constant stands 32 powers of x higher in the
// accumulator than the qword did, so the constants are x^(n + 32) and x^(n - 32).
constexpr uint64_t FOLD512_LOW = by_x_power(512 + 32), FOLD512_HIGH = by_x_power(512 - 32);
constexpr uint64_t FOLD128_LOW = by_x_power(128 + 32), FOLD128_HIGH = by_x_power(128 - 32);
// The remainder of 128 bits is theirs times x^32 mod P: the low qword on by x^96,
// then the 32 bits above 64 on by x^64.
constexpr uint64_t REDUCE96 = by_x_power(96), REDUCE64 = by_x_power(64);
constexpr uint64_t BARRETT_QUOTIENT = reflect(barrett_quotient(), 33);
constexpr uint64_t BARRETT_POLY = reflect(POLY, 33);

#define CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

CLMUL_TARGET inline __m128i load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x times its distance: the low qword by the low constant of k, the high by the high.
CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// The CRC register (before the final inversion) of the 128 bits in x.
CLMUL_TARGET inline uint32_t reduce(__m128i x) {
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    // 128 bits to 96: the low qword on by x^96, the high qword times x^32.
    __m128i a = _mm_xor_si128(_mm_clmulepi64_si128(x, _mm_set_epi64x(0, REDUCE96), 0x00),
                              _mm_srli_si128(x, 8));
    // 96 bits to 64: the lowest 32 on by x^64.
    __m128i b = _mm_xor_si128(
        _mm_clmulepi64_si128(_mm_and_si128(a, low32), _mm_set_epi64x(0, REDUCE64), 0x00),
        _mm_srli_si128(a, 4));
    // Barrett: the quotient by P from the upper 32 bits, then its product with P
    // taken from the whole leaves the remainder in bits 32 to 63.
    __m128i q = _mm_and_si128(
        _mm_clmulepi64_si128(_mm_and_si128(b, low32), _mm_set_epi64x(0, BARRETT_QUOTIENT), 0x00),
        low32);
    __m128i r = _mm_xor_si128(b, _mm_clmulepi64_si128(q, _mm_set_epi64x(0, BARRETT_POLY), 0x00));
    return static_cast<uint32_t>(_mm_extract_epi32(r, 1));
}

}  // namespace

CLMUL_TARGET uint32_t crc32_folding(uint32_t crc, const void* data, uint32_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
    if (length >= 16) {
        const __m128i by128 = _mm_set_epi64x(FOLD128_HIGH, FOLD128_LOW);
        // The register so far stands for the first 32 bits of the data added in.
        __m128i x = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
        p += 16;
        length -= 16;
        if (length >= 48) {
            const __m128i by512 = _mm_set_epi64x(FOLD512_HIGH, FOLD512_LOW);
            __m128i x1 = load16(p), x2 = load16(p + 16), x3 = load16(p + 32);
            p += 48;
            length -= 48;
            for (; length >= 64; p += 64, length -= 64) {
                x = _mm_xor_si128(fold(x, by512), load16(p));
                x1 = _mm_xor_si128(fold(x1, by512), load16(p + 16));
                x2 = _mm_xor_si128(fold(x2, by512), load16(p + 32));
                x3 = _mm_xor_si128(fold(x3, by512), load16(p + 48));
            }
            x = _mm_xor_si128(fold(x, by128), x1);
            x = _mm_xor_si128(fold(x, by128), x2);
            x = _mm_xor_si128(fold(x, by128), x3);
        }
        for (; length >= 16; p += 16, length -= 16) x = _mm_xor_si128(fold(x, by128), load16(p));
        crc = reduce(x);
    }
    for (; length; --length) {
        crc ^= *p++;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (REFLECTED_POLY & (0u - (crc & 1)));
    }
    return ~crc;
}
