// What a stopped run leaves in the game directory is settled at once, as the
// next run would settle it after a crash: a run stopped while the copy wrote
// its new files is undone, one stopped while it placed them is completed.
#pragma once

namespace host {

// The program's own settling of a copy that was stopped (install_interrupted);
// the launcher sets it. Nothing is settled without it.
void set_stop_settle(void (*settle)());

// Settles the stopped copy, if any, with the default front-end current, so
// that nothing of a window (which may be gone) is touched meanwhile. A stop
// that comes during it leaves the rest to the next run.
void settle_stopped_run();

}  // namespace host
