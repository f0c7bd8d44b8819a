#include <libdeflate.h>

#include "zlib_pack.h"

namespace host {

namespace {

// A fast level. On these screens (filled areas and repeated lines) level 2
// took half the time of level 1 and packed as well.
constexpr int LEVEL = 2;

libdeflate_compressor* compressor() {
    static libdeflate_compressor* c = libdeflate_alloc_compressor(LEVEL);
    return c;
}

}  // namespace

size_t zlib_pack_bound(size_t n) {
    return compressor() ? libdeflate_zlib_compress_bound(compressor(), n) : 0;
}

size_t zlib_pack(const uint8_t* in, size_t n, uint8_t* out, size_t room) {
    return compressor() ? libdeflate_zlib_compress(compressor(), in, n, out, room) : 0;
}

}  // namespace host
