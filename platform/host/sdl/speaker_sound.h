// The PC speaker through the sound card: the speaker's changes of tone, with
// their times, go to a square wave that the SDL audio callback plays.
#pragma once
#include <stdint.h>

namespace host {

// Opens the sound device. Without one the run goes on silent: one line on
// standard error says so, and false comes back.
bool speaker_sound_open();
// Passes on the speaker's changes since the last call (cheap when there are none).
void speaker_sound_update();
void speaker_sound_close();

}  // namespace host
