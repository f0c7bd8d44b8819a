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

// Filled on first use rather than stored, which keeps the program file 1 KiB
// smaller.
static uint32_t crc_table[256];

uint32_t crc32_update(uint32_t crc, const void* data, uint32_t length) {
    const uint8_t* p = (const uint8_t*)data;
    if (crc_table[1] == 0) {
        for (uint16_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (uint8_t k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320UL ^ (c >> 1) : c >> 1;
            crc_table[n] = c;
        }
    }
    crc = ~crc;
    while (length--) crc = crc_table[(uint8_t)(crc ^ *p++)] ^ (crc >> 8);
    return ~crc;
}
