// The host's side of a screenshot: folders made as needed, and a new file
// under a name that nothing holds yet, neither a file nor a link.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

namespace host {

// Makes `folder` and the missing folders above it, as mkdir -p does.
bool make_folders(const std::string& folder, std::string* why);

// Creates `path` afresh and writes `bytes` into it. *taken when the name is
// already there (then nothing is written); false with *why otherwise, a
// partly written file removed again.
bool write_new_file(const std::string& path, const uint8_t* data, size_t bytes, bool* taken,
                    std::string* why);

// The working directory; "." when it cannot be told.
std::string working_directory();

}  // namespace host
