// The PC speaker through waveOut: the speaker's changes of tone, with their
// times, go to the square wave (window/square_wave.h) that a thread of its
// own renders into the device's blocks.
#pragma once

namespace host {

// Opens the sound device. Without one the run goes on silent: one line on
// standard error says so, and false comes back.
bool speaker_out_open();
// Passes on the speaker's changes since the last call (cheap when there are none).
void speaker_out_update();
void speaker_out_close();

}  // namespace host
