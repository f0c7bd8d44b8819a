// Snapshots of the displayed picture as PNG files. (Not named png.h: that is
// libpng's header.)
#pragma once
#include <string>

namespace host {

// Writes the displayed picture to path as a PNG. Returns false and fills
// *error when the file cannot be written.
bool write_snapshot_png(const std::string& path, std::string* error);

}  // namespace host
