// DOS drives on the host: each drive letter may be mapped onto a host folder.
#pragma once
#include <string>

namespace host {

// Unmaps every drive and closes every stream.
void drives_reset();

// Maps drive `letter` (A..Z, either case) onto the host folder `dir`, which
// must exist. Returns false and fills *error otherwise.
bool drives_map(char letter, const std::string& dir, std::string* error);

// Makes `letter` the current drive and `dos_dir` (e.g. "\\" or "\\GAMES") its
// current directory. Returns false and fills *error when it does not resolve.
bool drives_set_current(char letter, const std::string& dos_dir, std::string* error);

// The host path that a DOS name resolves to, or "" when it does not resolve
// (unmapped drive, refused component, missing parent).
std::string drives_host_path(const char* dos_name);

// Closes every open stream and removes the files that were still being written.
void files_abort_cleanup();

}  // namespace host
