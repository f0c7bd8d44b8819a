// What both windows' sound outputs share: how the speaker's sound is made,
// its tone log passed on to the square wave, and the line for a sound device
// that does not open. Each window keeps only its device's calls.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "square_wave.h"

namespace host {

constexpr int SPEAKER_RATE = 48000;
constexpr int SPEAKER_BLOCK_SAMPLES = 512;   // about 11 ms a block
constexpr int16_t SPEAKER_AMPLITUDE = 6000;  // a fifth of full scale: a speaker, not an alarm
// The wave trails machine time by this much, more than two blocks apart, so
// that every change is known before its samples are made.
constexpr uint64_t SPEAKER_TRAIL_US = 35000;
// Silence this long after the last change lets the device rest.
constexpr uint64_t SPEAKER_IDLE_US = 2000000;

// Whether the speaker's log has entries past the first *forwarded; after a
// reset of the machine, which empties the log, it counts from its start.
bool speaker_log_grew(size_t* forwarded);

// Passes those entries on to `wave` (under its lock), *last_change_us the
// time of the last.
void forward_speaker_log(SquareWave* wave, size_t* forwarded, uint64_t* last_change_us);

// Says on standard error that no sound device opened, and why: the run goes on silent.
void say_no_sound_device(const std::string& why);

}  // namespace host
