// DOS file names against host file names: which host names are valid 8.3
// names, the short aliases of the others, and which directory entry a DOS
// name component stands for.
#pragma once
#include <string>
#include <vector>

namespace host::dosname {

// `s` with its letters a to z made upper case, as DOS takes a name.
std::string upper(const std::string& s);

// A character that may appear in a DOS name (letters of either case count).
bool valid_char(unsigned char c);

// Whether `name` is a valid 8.3 name when upper-cased: 1 to 8 valid
// characters, then optionally a dot and 1 to 3 valid characters.
bool is_valid_83(const std::string& name);

// The alias numbering basis of a long name: its first six valid characters
// in upper case (spaces, dots and invalid characters dropped) and up to three
// valid characters after its last dot. Returns false when no valid character
// is left for the basis.
bool alias_basis(const std::string& long_name, std::string* base6, std::string* ext);

// The entry among `entries` (the host names of one directory) that the DOS
// component `comp` names: an exact match, else a case-insensitive one (the
// first in byte order), else the long name whose alias it is. Aliases are
// numbered ~1, ~2, ... among the long names that share a basis, in byte order
// of the host names.
bool match_entry(const std::vector<std::string>& entries, const std::string& comp,
                 std::string* found);

}  // namespace host::dosname
