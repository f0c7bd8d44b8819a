// Snapshots as PNG files, written straight from the planes.
#include "png_io.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "crc32.h"
#include "deflate_rows.h"
#include "display.h"

namespace host {

namespace {

constexpr uint32_t ROW = 1 + SCREEN_W / 2;  // the filter byte (none), then the pixels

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

// The file: signature, header, palette, the picture's stream at its worst
// (with the 12 bytes of its chunk), end.
constexpr size_t FILE_BOUND = 8 + 25 + 60 + 12 + RowDeflater::bound(ROW, SCREEN_H) + 12;

}  // namespace

// A colour-mapped PNG at 4 bits a pixel, straight from the planes: the
// palette is the 16 colours that the palette registers show, rows are
// unfiltered and go to the zlib stream one by one, each converted only where
// it differs from the row above (RowDeflater).
size_t encode_snapshot_png(const uint8_t** data) {
    static uint8_t file[FILE_BOUND];
    *data = file;
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    memcpy(file, SIGNATURE, 8);
    uint8_t* at = file + 8;
    // Width, height, 4 bits, colour type 3 (palette), deflate, standard
    // filtering, no interlace.
    const uint8_t header[13] = {0, 0, uint8_t(SCREEN_W >> 8), uint8_t(SCREEN_W), 0, 0,
                                uint8_t(SCREEN_H >> 8), uint8_t(SCREEN_H), 4, 3, 0, 0, 0};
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

    // Two rows: the one being added and the one above it, which is also what
    // the next row is written over.
    static uint8_t rows[2][ROW];
    uint8_t* row = rows[0];
    uint8_t* above = rows[1];
    RowDeflater deflater(at + 8, ROW);
    row[0] = above[0] = 0;  // filter type 0: none
    bool above_is_row = false;
    for (int y = 0; y < SCREEN_H; ++y) {
        if (y > 0 && !above_is_row) memcpy(above, row, ROW);
        const bool changed = displayed_nibble_row_update(y, row + 1);
        above_is_row = !changed;
        deflater.add_row(row, y > 0 ? above : nullptr, !changed);
    }
    at = seal_chunk(at, "IDAT", deflater.finish());
    at = seal_chunk(at, "IEND", 0);
    return size_t(at - file);
}

// The file goes out in one write.
bool write_snapshot_png(const std::string& path, std::string* error) {
    const uint8_t* file;
    const size_t size = encode_snapshot_png(&file);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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
