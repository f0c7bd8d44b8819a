// One zlib stream from a buffer, at a fast level: the picture of a snapshot
// (zlib's, zlib_pack.cpp, on both platforms).
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace host {

// The most bytes that packing `n` bytes can give; 0 when no compressor can
// be had (no memory).
size_t zlib_pack_bound(size_t n);

// Packs in[0..n) into out (room for `room` bytes) as one zlib stream; returns
// its length, or 0 when it does not fit or the compressor fails.
size_t zlib_pack(const uint8_t* in, size_t n, uint8_t* out, size_t room);

}  // namespace host
