// The CRC-32 service on the host: zlib's, which folds several bytes a step.
#include "crc32.h"

#include <zlib.h>

uint32_t crc32_update(uint32_t crc, const void* data, uint32_t length) {
    return uint32_t(crc32(crc, static_cast<const Bytef*>(data), length));
}
