// The CRC-32 that the copy checks each payload file by: IEEE 802.3, reflected,
// polynomial EDB88320h, starting from and ending with FFFFFFFFh (zlib's crc32).
// A service so that each platform can compute it the fastest way its processor
// has.
#pragma once
#include <stdint.h>

// The CRC-32 of `length` more bytes at `data`, going on from `crc`, the CRC of
// the bytes before them (0 for none).
uint32_t crc32_update(uint32_t crc, const void* data, uint32_t length);
