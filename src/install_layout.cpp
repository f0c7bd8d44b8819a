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

// Eight tables, so that the loop takes eight bytes a step (slicing by eight):
// crc_table[0] is the usual one for a byte, crc_table[k] the same byte followed
// by k zero bytes. Filled on first use rather than stored, which keeps the
// program file 8 KiB smaller.
static uint32_t crc_table[8][256];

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
            for (uint8_t k = 1; k < 8; k++)
                crc_table[k][n] = crc_table[0][(uint8_t)crc_table[k - 1][n]] ^ (crc_table[k - 1][n] >> 8);
    }
    crc = ~crc;
    for (; length >= 8; length -= 8, p += 8) {
        uint32_t a = crc ^ le32(p);
        uint32_t b = le32(p + 4);
        crc = crc_table[7][(uint8_t)a] ^ crc_table[6][(uint8_t)(a >> 8)] ^
              crc_table[5][(uint8_t)(a >> 16)] ^ crc_table[4][a >> 24] ^
              crc_table[3][(uint8_t)b] ^ crc_table[2][(uint8_t)(b >> 8)] ^
              crc_table[1][(uint8_t)(b >> 16)] ^ crc_table[0][b >> 24];
    }
    while (length--) crc = crc_table[0][(uint8_t)(crc ^ *p++)] ^ (crc >> 8);
    return ~crc;
}
