// The CRC-32 of platform/crc32.h with tables, sixteen bytes a step (slicing by
// sixteen): plain C++ that every platform can use. The host falls back to it
// on processors without carry-less multiplication. Inline, so that a service
// that only calls it compiles into this very function rather than a call of it.
#pragma once
#include <stdint.h>

// Four bytes stored least significant first.
static inline uint32_t crc32_le32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static inline uint32_t crc32_sliced(uint32_t crc, const void* data, uint32_t length) {
    // Sixteen tables: table[0] is the usual one for a byte, table[k] the same
    // byte followed by k zero bytes. Filled on first use rather than stored,
    // which keeps a program file 16 KiB smaller.
    enum { SLICES = 16 };
    static uint32_t table[SLICES][256];
    const uint8_t* p = (const uint8_t*)data;
    if (table[0][1] == 0) {
        for (uint16_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (uint8_t k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320UL ^ (c >> 1) : c >> 1;
            table[0][n] = c;
        }
        for (uint16_t n = 0; n < 256; n++)
            for (uint8_t k = 1; k < SLICES; k++)
                table[k][n] = table[0][(uint8_t)table[k - 1][n]] ^ (table[k - 1][n] >> 8);
    }
    crc = ~crc;
    for (; length >= SLICES; length -= SLICES, p += SLICES) {
        uint32_t word = crc ^ crc32_le32(p);
        crc = 0;
        // Byte k of the step goes through the table of the SLICES - 1 - k
        // bytes that follow it.
        for (unsigned k = 0; k < SLICES; k++) {
            if (k && !(k & 3)) word = crc32_le32(p + k);
            crc ^= table[SLICES - 1 - k][(uint8_t)word];
            word >>= 8;
        }
    }
    while (length--) crc = table[0][(uint8_t)(crc ^ *p++)] ^ (crc >> 8);
    return ~crc;
}
