// The CRC-32 service on the host: libdeflate's, which folds with carry-less
// multiplication where the processor has it and uses tables elsewhere.
#include "crc32.h"

#include <libdeflate.h>

uint32_t crc32_update(uint32_t crc, const void* data, uint32_t length) {
    return libdeflate_crc32(crc, data, length);
}
