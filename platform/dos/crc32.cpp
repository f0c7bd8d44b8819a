// The CRC-32 on DOS: a table loop written for the 386 (crc32_386.asm).
#include "../crc32.h"

extern "C" uint32_t crc32_386(uint32_t crc, const void* data, uint32_t length);

uint32_t crc32_update(uint32_t crc, const void* data, uint32_t length) {
    return crc32_386(crc, data, length);
}
