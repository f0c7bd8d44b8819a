// PNG files for tests: reading snapshots back, writing fixtures, and the
// displayed picture as RGB to compare them with.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

namespace support {

// Writes an 8-bit RGB image (3 bytes a pixel, rows top first). Returns false
// and fills *error when the file cannot be written.
bool write_png_rgb(const std::string& path, const uint8_t* rgb, int width, int height,
                   std::string* error);

// Reads a PNG as 8-bit RGB.
bool read_png_rgb(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height,
                  std::string* error);

// The picture that the display shows now (host::displayed_frame), 640x350 RGB.
void displayed_rgb(std::vector<uint8_t>* rgb);

}  // namespace support
