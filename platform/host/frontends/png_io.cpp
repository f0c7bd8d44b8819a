// Snapshots as PNG files, written straight from the planes.
#include "png_io.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <vector>

#include "display.h"

namespace host {

namespace {

void put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

// Appends a chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::vector<uint8_t>* out, const char type[4], const uint8_t* data, size_t n) {
    put32(out, uint32_t(n));
    size_t at = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data, data + n);
    put32(out, uint32_t(crc32(0, out->data() + at, uInt(n + 4))));
}

}  // namespace

// The snapshot as a colour-mapped PNG at 4 bits a pixel, straight from the
// planes: the palette is the 16 colours that the palette registers show, rows
// are unfiltered, and zlib packs them in run-length mode (the pictures are
// mostly runs), all in one write. Far cheaper than RGB through libpng.
bool write_snapshot_png(const std::string& path, std::string* error) {
    constexpr int ROW = 1 + SCREEN_W / 2;  // the filter byte (none), then the pixels
    static uint8_t raw[ROW * SCREEN_H];
    uint8_t colours[16];
    displayed_nibbles(raw + 1, ROW, colours);
    for (int y = 0; y < SCREEN_H; ++y) raw[y * ROW] = 0;

    std::vector<uint8_t> file;
    file.reserve(4096);
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file.insert(file.end(), SIGNATURE, SIGNATURE + 8);
    // Width, height, 4 bits, colour type 3 (palette), deflate, no filtering
    // method beyond the standard one, no interlace.
    const uint8_t header[13] = {0, 0, uint8_t(SCREEN_W >> 8), uint8_t(SCREEN_W), 0, 0,
                                uint8_t(SCREEN_H >> 8), uint8_t(SCREEN_H), 4, 3, 0, 0, 0};
    put_chunk(&file, "IHDR", header, sizeof header);
    uint8_t palette[16 * 3];
    for (int c = 0; c < 16; ++c) {
        uint32_t rgb = ega_colour_rgb(colours[c]);
        palette[3 * c] = uint8_t(rgb >> 16);
        palette[3 * c + 1] = uint8_t(rgb >> 8);
        palette[3 * c + 2] = uint8_t(rgb);
    }
    put_chunk(&file, "PLTE", palette, sizeof palette);

    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK) {
        *error = "cannot write the snapshot " + path + ": zlib could not start (out of memory?)";
        return false;
    }
    std::vector<uint8_t> packed(deflateBound(&z, sizeof raw));
    z.next_in = raw;
    z.avail_in = sizeof raw;
    z.next_out = packed.data();
    z.avail_out = uInt(packed.size());
    int done = deflate(&z, Z_FINISH);
    size_t packed_size = packed.size() - z.avail_out;
    deflateEnd(&z);
    if (done != Z_STREAM_END) {
        *error = "cannot write the snapshot " + path + ": zlib could not pack the picture";
        return false;
    }
    put_chunk(&file, "IDAT", packed.data(), packed_size);
    put_chunk(&file, "IEND", nullptr, 0);

    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    size_t at = 0;
    while (fd >= 0 && at < file.size()) {
        ssize_t n = write(fd, file.data() + at, file.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += size_t(n);
    }
    int saved = errno;
    bool ok = fd >= 0 && at == file.size();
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
