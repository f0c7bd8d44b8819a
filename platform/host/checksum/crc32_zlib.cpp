// The CRC-32 service where libdeflate is not at hand (the Windows build):
// zlib's, which folds several bytes a step as well.
#include <zlib.h>

#include "crc32.h"

uint32_t crc32_update(uint32_t crc, const void* data, uint32_t length) {
    return uint32_t(crc32(crc, static_cast<const Bytef*>(data), length));
}
