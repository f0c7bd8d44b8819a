// zlib packs the snapshots on Windows. Level 1, its fastest: the screens are
// filled areas and repeated rows, which any level packs well; the pictures
// differ in bytes from libdeflate's, not in pixels.
#include <zlib.h>

#include "zlib_pack.h"

namespace host {

size_t zlib_pack_bound(size_t n) { return compressBound(uLong(n)); }

size_t zlib_pack(const uint8_t* in, size_t n, uint8_t* out, size_t room) {
    uLongf len = uLongf(room);
    return compress2(out, &len, in, uLong(n), 1) == Z_OK ? size_t(len) : 0;
}

}  // namespace host
