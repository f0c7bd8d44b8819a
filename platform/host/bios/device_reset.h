// Power-on resets of the BIOS's devices, for machine_reset (the speaker's is
// in speaker_log.h).
#pragma once

namespace host {

void keyboard_reset();  // empty type-ahead buffer, empty standard output log
void mouse_reset();     // driver installed, at its reset state, no button held
void outcome_reset();   // no result reported

}  // namespace host
