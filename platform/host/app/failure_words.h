// The last failure of a file service (files_last_failure) in words, for an
// outcome line: what failed, on which name, and what to do about it.
#pragma once
#include <string>

#include "dos_fs.h"

namespace host {

// Whether the record tells why a copy failed: a change of a file (create,
// write, commit, rename, remove, directory commit); an open or a read that
// failed is a search's test for a file, not the cause.
bool failure_explains_copy(const FileFailure& f);

// " It could not create C:\GAMES\WRECK\X.EXE: it is a read-only file; make it
// writable (chmod u+w HOST), then run again." — a sentence to add to a line.
std::string failure_sentence(const FileFailure& f);

// The host folder that holds host path `path`.
std::string host_folder(const std::string& path);

// "make it writable (chmod u+w HOST), then run again": the advice for a
// read-only host file or folder.
std::string make_writable(const std::string& host);

// Why an entry under a target's name stops the copy, as a sentence's end:
// a directory, a device or another kind of entry, a read-only file (`host`
// its host path).
extern const char DIRECTORY_IN_THE_WAY[];
extern const char OTHER_ENTRY_IN_THE_WAY[];
std::string read_only_file_words(const std::string& host);

}  // namespace host
