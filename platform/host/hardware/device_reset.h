// Power-on resets of the model's devices, for machine_reset.
#pragma once

namespace host {

void keyboard_reset();  // empty type-ahead buffer, empty standard output log
void speaker_reset();   // silent, empty log
void mouse_reset();     // driver installed, at its reset state, no button held
void outcome_reset();   // no result reported

}  // namespace host
