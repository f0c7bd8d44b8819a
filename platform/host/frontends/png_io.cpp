// PNG writing and reading through libpng's simplified API.
#include "png_io.h"

#include <png.h>

#include "display.h"

namespace host {

bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height,
                   std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)width;
    image.height = (png_uint_32)height;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb, width * 3, nullptr)) {
        *error = "cannot write the snapshot " + path + ": " + image.message +
                 " (does its folder exist and is it writable?)";
        return false;
    }
    return true;
}

bool read_png_rgb(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height,
                  std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = "cannot read " + path + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb->assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
        *error = "cannot read " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    *width = (int)image.width;
    *height = (int)image.height;
    return true;
}

void displayed_rgb(std::vector<uint8_t>* rgb) {
    std::vector<uint8_t> frame(SCREEN_W * SCREEN_H);
    displayed_frame(frame.data());
    rgb->resize(frame.size() * 3);
    for (size_t i = 0; i < frame.size(); ++i) {
        uint32_t c = ega_colour_rgb(frame[i]);
        (*rgb)[3 * i] = uint8_t(c >> 16);
        (*rgb)[3 * i + 1] = uint8_t(c >> 8);
        (*rgb)[3 * i + 2] = uint8_t(c);
    }
}

// The snapshot as a colour-mapped PNG: the displayed frame has at most 16
// colours (the palette registers), so 4 bits a pixel, written with libpng's
// fast settings. A 640x350 snapshot takes about a millisecond instead of ten.
bool write_snapshot_png(const std::string& path, std::string* error) {
    std::vector<uint8_t> frame(SCREEN_W * SCREEN_H);
    displayed_frame(frame.data());
    int index_of[64];
    for (int& i : index_of) i = -1;
    uint8_t colormap[64 * 3];
    int entries = 0;
    for (uint8_t& v : frame) {
        int& i = index_of[v & 63];
        if (i < 0) {
            uint32_t c = ega_colour_rgb(v & 63);
            colormap[3 * entries] = uint8_t(c >> 16);
            colormap[3 * entries + 1] = uint8_t(c >> 8);
            colormap[3 * entries + 2] = uint8_t(c);
            i = entries++;
        }
        v = uint8_t(i);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = SCREEN_W;
    image.height = SCREEN_H;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.flags = PNG_IMAGE_FLAG_FAST;
    image.colormap_entries = png_uint_32(entries);
    if (!png_image_write_to_file(&image, path.c_str(), 0, frame.data(), SCREEN_W, colormap)) {
        *error = "cannot write the snapshot " + path + ": " + image.message +
                 " (does its folder exist and is it writable?)";
        return false;
    }
    return true;
}

}  // namespace host
