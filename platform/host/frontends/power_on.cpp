// Switching the model PC on: every part but the drives to its power-on state.
#include "device_reset.h"
#include "headless.h"
#include "machine_time.h"
#include "pc.h"

namespace host {

void machine_reset() {
    use_headless(Script{}, false);  // time 0, no input scheduled
    note_call(PlatformCall::none);
    video_reset();
    keyboard_reset();
    speaker_reset();
    mouse_reset();
    outcome_reset();
}

}  // namespace host
