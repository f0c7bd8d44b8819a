// zlib packs the snapshots, at level 1, its fastest: the screens are filled
// areas and rows that repeat the one above (zeros once filtered), which any
// level packs well, and a snapshot takes about a millisecond
// (docs/benchmarks.md).
#include <zlib.h>

#include "zlib_pack.h"

namespace host {

size_t zlib_pack_bound(size_t n) { return compressBound(uLong(n)); }

size_t zlib_pack(const uint8_t* in, size_t n, uint8_t* out, size_t room) {
    uLongf len = uLongf(room);
    return compress2(out, &len, in, uLong(n), Z_BEST_SPEED) == Z_OK ? size_t(len) : 0;
}

}  // namespace host
