// The drive letters as every platform keeps them: which drives are mapped
// onto which host folder, the current drive and each drive's current
// directory, and a DOS name taken apart into its drive and components. Each
// platform holds the folders themselves open (drives.cpp, win32/drives.cpp)
// and gives the few calls declared at the end.
#pragma once
#include <stddef.h>

#include <string>
#include <vector>

namespace host::dosfs {

// The index of drive `letter` (0 for A:, either case); -1 for no letter.
int drive_index(char letter);

// The index of the drive that `dos_name` is on: its own letter or the
// current drive; -1 for a letter that names no drive.
int drive_of(const char* dos_name);

bool drive_mapped(int d);

// The mapped folder's real path as it was when the drive was mapped; "" for
// an unmapped drive.
const std::string& drive_root_path(int d);

// The current directory of drive `d`: its DOS components, upper case.
const std::vector<std::string>& drive_cwd(int d);

// The key of the directory that the first n components of `path` name, as
// the held directories take it: the components joined by backslashes, ""
// for the top.
std::string key_of(const std::vector<std::string>& path, size_t n);

// The drive and the components of `dos_name`, as typed, the current
// directory's first where it is relative. Empty components count for nothing
// (two separators in a row are one, one at the end is none), as DOSBox takes
// them for the DOS build. Fails with errno ENODEV for an unmapped drive and
// EINVAL for no name at all or a "." or ".." component.
bool parse_dos_name(const char* dos_name, int* d, std::vector<std::string>* typed);

// Returns false with errno `error`: a refusal of the layer's own, named as
// files_last_failure documents it.
bool refuse(int error);

// ---- what each platform gives

// Opens host folder `dir` for drive `d` and holds it until the drive is
// mapped again or reset; *root is its real path. On failure *why says what
// is wrong with it, as the end of a sentence ("there is no such folder").
bool open_drive_folder(int d, const std::string& dir, std::string* root, std::string* why);

// Why a folder cannot be a drive's, from the errno of its open, for
// open_drive_folder's *why: `is_file` where a file stands under its name.
std::string drive_folder_refusal(int error, bool is_file);

// Lets go of every drive's folder and of everything the platform keeps for a
// run: held directories, what renames moved away and learnt, kept listings.
void reset_host_drives();

// Whether `dos_name` resolves to a directory; *path its DOS components.
bool resolve_directory(const char* dos_name, std::vector<std::string>* path);

}  // namespace host::dosfs
