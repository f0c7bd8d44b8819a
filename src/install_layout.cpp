// The installer file's payload table and the CRC-32 of its check table. This
// part of INSTALL calls no platform service, so that mkinstaller can link it.
#include "install_layout.h"

const filedata files[PAYLOAD_FILES] = {
    {"voodo2c.exe", 1624002UL},
    {"DATA\\keyboard.cok", 856UL},
    {"DATA\\64X48X8\\FONTS\\newbiggr.pix", 3068UL},
    {"DATA\\64X48X8\\FONTS\\newbiggr.txt", 78UL},
    {"DATA\\PIXELMAP\\smoke.pix", 4165UL},
    {"DATA\\RACES\\voodoo.txt", 986UL},
    {"Wrec3Dfx.bat", 46UL},
    {"wrec_FAQ.txt", 16730UL},
    {"3Dfx_FAQ.txt", 5924UL},
    {"Wrec_FAQ.htm", 19763UL},
};

// Sixteen tables, so that the loop takes sixteen bytes a step (slicing by
// sixteen): crc_table[0] is the usual one for a byte, crc_table[k] the same
// byte followed by k zero bytes. Filled on first use rather than stored, which
// keeps the program file 16 KiB smaller.
#define CRC_SLICES 16
static uint32_t crc_table[CRC_SLICES][256];

// Four bytes stored least significant first.
static uint32_t le32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint32_t crc32_update(uint32_t crc, const void* data, uint32_t length) {
    const uint8_t* p = (const uint8_t*)data;
    if (crc_table[0][1] == 0) {
        for (uint16_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (uint8_t k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320UL ^ (c >> 1) : c >> 1;
            crc_table[0][n] = c;
        }
        for (uint16_t n = 0; n < 256; n++)
            for (uint8_t k = 1; k < CRC_SLICES; k++)
                crc_table[k][n] = crc_table[0][(uint8_t)crc_table[k - 1][n]] ^ (crc_table[k - 1][n] >> 8);
    }
    crc = ~crc;
    for (; length >= CRC_SLICES; length -= CRC_SLICES, p += CRC_SLICES) {
        uint32_t word = crc ^ le32(p);
        crc = 0;
        // Byte k of the step goes through the table of the CRC_SLICES - 1 - k
        // bytes that follow it.
        for (uint8_t k = 0; k < CRC_SLICES; k++) {
            if (k && !(k & 3)) word = le32(p + k);
            crc ^= crc_table[CRC_SLICES - 1 - k][(uint8_t)(word >> (8 * (k & 3)))];
        }
    }
    while (length--) crc = crc_table[0][(uint8_t)(crc ^ *p++)] ^ (crc >> 8);
    return ~crc;
}
