// The host's two ways of the CRC-32 of platform/crc32.h; crc32_update takes the
// first where the processor can run it. Named here so that the tests and the
// benchmark can run each of them.
#pragma once
#include <stdint.h>

// Folding by carry-less multiplication, sixty-four bytes a step, with no
// tables. Only where crc32_folding_usable() is true: it needs PCLMULQDQ and
// SSE4.1.
uint32_t crc32_folding(uint32_t crc, const void* data, uint32_t length);
bool crc32_folding_usable();

// The tables, sixteen bytes a step (platform/shared/crc32_sliced.h).
uint32_t crc32_by_tables(uint32_t crc, const void* data, uint32_t length);
