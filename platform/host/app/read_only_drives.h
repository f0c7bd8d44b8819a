// Drives mapped read-only (a DOSBox configuration's CD-ROM mounts): every
// change to a file or directory on them fails, as on a CD, through the
// drives' hook that sees each change before it is made.
#pragma once
#include <string>

namespace host {

// Makes the drives whose letters `letters` holds (upper case) read-only, for
// the rest of the run; "" leaves every drive writable. Call it after drives_reset.
void set_read_only_drives(const std::string& letters);

// Whether drive `letter` (either case) is one of those.
bool drive_is_read_only(char letter);

}  // namespace host
