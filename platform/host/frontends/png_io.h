// Snapshots of the displayed picture as PNG files. (Not named png.h: that is
// libpng's header.)
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

namespace host {

// Writes the displayed picture to path as a PNG. Returns false and fills
// *error when the file cannot be written.
bool write_snapshot_png(const std::string& path, std::string* error);

// The same PNG's bytes, without the file: *data points at a buffer that the
// next snapshot reuses. Returns the length, or 0 when there is no memory for
// the compressor.
size_t encode_snapshot_png(const uint8_t** data);

}  // namespace host
