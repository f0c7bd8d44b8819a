// PNG files for tests, through libpng's simplified API.
#include "png_file.h"

#include <png.h>

#include "display.h"

namespace support {

bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height,
                   std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)width;
    image.height = (png_uint_32)height;
    image.format = PNG_FORMAT_RGB;
    // The zero asks for no conversion to 8 bits, as the samples have 8 already; width * 3 is the
    // row stride for rows packed without padding.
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
    // Choosing the format before the finishing call makes libpng convert other pixel layouts to
    // RGB. PNG_IMAGE_SIZE depends on it too: 640x350 gives 672000 bytes.
    image.format = PNG_FORMAT_RGB;
    // With no background colour given below, libpng blends transparent pixels onto what the buffer
    // holds, so the zeros make the background black.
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
    std::vector<uint8_t> frame(host::SCREEN_W * host::SCREEN_H);
    host::displayed_frame(frame.data());
    rgb->resize(frame.size() * 3);
    for (size_t i = 0; i < frame.size(); ++i) {
        // The colour is packed as 0xRRGGBB, so 0xAA5500 becomes the bytes AA, 55, 00.
        uint32_t c = host::ega_colour_rgb(frame[i]);
        (*rgb)[3 * i] = uint8_t(c >> 16);
        (*rgb)[3 * i + 1] = uint8_t(c >> 8);
        (*rgb)[3 * i + 2] = uint8_t(c);
    }
}

}  // namespace support
