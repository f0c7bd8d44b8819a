// Snapshots as PNG files, packed by zlib_pack.h.
#include "png_io.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "crc32.h"
#include "display.h"
#include "zlib_pack.h"

// A PNG is bytes: where the C library has a text mode (Windows), not that.
#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC O_NOINHERIT
#endif

namespace host {

namespace {

constexpr uint32_t ROW = 1 + SCREEN_W / 2;  // the filter byte, then the pixels
constexpr size_t PICTURE = size_t(ROW) * SCREEN_H;
constexpr uint8_t FILTER_UP = 2;  // each byte less the one above it

uint8_t* put32(uint8_t* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) *out++ = uint8_t(v >> shift);
    return out;
}

// A chunk whose data (n bytes) is already in place after its length and
// type: fills in the length and the CRC, returns the end of the chunk.
uint8_t* seal_chunk(uint8_t* chunk, const char type[4], size_t n) {
    put32(chunk, uint32_t(n));
    memcpy(chunk + 4, type, 4);
    return put32(chunk + 8 + n, crc32_update(0, chunk + 4, uint32_t(n + 4)));
}

}  // namespace

// A colour-mapped PNG at 4 bits a pixel: the palette is the 16 colours that
// the palette registers show, and every row is filtered against the one
// above, which turns a repeated row into zeros.
size_t encode_snapshot_png(const uint8_t** data) {
    // Signature, header, palette, the picture's chunk head, end.
    static const size_t FRAME = 8 + 25 + 60 + 8 + 4 + 12;
    static const size_t STREAM_BOUND = zlib_pack_bound(PICTURE);
    if (STREAM_BOUND == 0) return 0;
    static uint8_t* const file = new uint8_t[FRAME + STREAM_BOUND];
    static uint8_t picture[PICTURE];
    *data = file;

    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    memcpy(file, SIGNATURE, 8);
    uint8_t* at = file + 8;
    // Width, height, 4 bits, colour type 3 (palette), deflate, standard
    // filtering, no interlace.
    const uint8_t header[13] = {0,
                                0,
                                uint8_t(SCREEN_W >> 8),
                                uint8_t(SCREEN_W),
                                0,
                                0,
                                uint8_t(SCREEN_H >> 8),
                                uint8_t(SCREEN_H),
                                4,
                                3,
                                0,
                                0,
                                0};
    memcpy(at + 8, header, sizeof header);
    at = seal_chunk(at, "IHDR", sizeof header);

    uint8_t colours[16];
    displayed_colours(colours);
    for (int c = 0; c < 16; ++c) {
        const uint32_t rgb = ega_colour_rgb(colours[c]);
        at[8 + 3 * c] = uint8_t(rgb >> 16);
        at[8 + 3 * c + 1] = uint8_t(rgb >> 8);
        at[8 + 3 * c + 2] = uint8_t(rgb);
    }
    at = seal_chunk(at, "PLTE", 16 * 3);

    // Each row less the one above it (zeros above the first). A row is
    // converted only where it differs from the row above, and most rows of a
    // screen repeat the one above: theirs come out all zeros at once.
    static uint8_t row[ROW - 1], above[ROW - 1];
    for (int y = 0; y < SCREEN_H; ++y) {
        uint8_t* out = picture + size_t(y) * ROW;
        out[0] = FILTER_UP;
        memcpy(above, row, sizeof row);
        if (!displayed_nibble_row_update(y, row)) {
            memset(out + 1, 0, sizeof row);
            continue;
        }
        for (uint32_t i = 0; i < sizeof row; ++i) out[1 + i] = uint8_t(row[i] - (y ? above[i] : 0));
    }
    const size_t n = zlib_pack(picture, PICTURE, at + 8, STREAM_BOUND);
    if (n == 0) return 0;
    at = seal_chunk(at, "IDAT", n);
    at = seal_chunk(at, "IEND", 0);
    return size_t(at - file);
}

// The file goes out in one write.
bool write_snapshot_png(const std::string& path, std::string* error) {
    const uint8_t* file;
    const size_t size = encode_snapshot_png(&file);
    if (size == 0) {
        *error =
            "cannot write the snapshot " + path +
            ": there is no memory left for its compressor (close other programs and take it again).";
        return false;
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_BINARY, 0666);
    size_t done = 0;
    while (fd >= 0 && done < size) {
        ssize_t n = write(fd, file + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    int saved = errno;
    bool ok = fd >= 0 && done == size;
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        *error = "cannot write the snapshot " + path + ": " + strerror(saved) +
                 " (does its folder exist and is it writable?)";
        if (fd >= 0) unlink(path.c_str());
        return false;
    }
    return true;
}

}  // namespace host
