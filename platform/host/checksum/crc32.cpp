// The CRC-32 service on the host: folding where the processor has carry-less
// multiplication, so that no table is ever filled; the tables elsewhere.
#include "crc32.h"

#include "../../shared/crc32_sliced.h"
#include "crc32_ways.h"

bool crc32_folding_usable() {
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

uint32_t crc32_by_tables(uint32_t crc, const void* data, uint32_t length) {
    return crc32_sliced(crc, data, length);
}

uint32_t crc32_update(uint32_t crc, const void* data, uint32_t length) {
    static const bool folding = crc32_folding_usable();
    return folding ? crc32_folding(crc, data, length) : crc32_sliced(crc, data, length);
}
