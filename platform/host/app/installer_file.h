// What the launcher reads of the installer file before the run: that it can be
// opened, whether it carries the stand-in payload's mark, and its check table.
#pragma once
#include <stdint.h>

#include <string>

#include "install_layout.h"

namespace host {

struct InstallerFile {
    std::string path;        // as the user named it
    bool demo = false;       // built from the stand-in payload
    bool has_table = false;  // the CRC-32 of each payload file is recorded
    uint32_t crc[PAYLOAD_FILES] = {};
};

// Opens `path` and reads its front part. False, with a sentence that names the
// path and says what to do, when it is no regular file, cannot be read, or has
// the installer's length but is no installer: its front part is no DOS
// program that ends before the payload. A file of another length is no error
// here: the program's self-check reports it.
bool read_installer_file(const std::string& path, InstallerFile* out, std::string* error);

// Whether payload file `i` as the installer file holds it matches its check
// table entry: false when it does not, or cannot be read.
bool payload_matches_table(const InstallerFile& installer, int i);

}  // namespace host
