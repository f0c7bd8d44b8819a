// The CRC-32 on DOS: the table way, the one that a 386 has.
#include "../crc32.h"

#include "../shared/crc32_sliced.h"

uint32_t crc32_update(uint32_t crc, const void* data, uint32_t length) {
    return crc32_sliced(crc, data, length);
}
