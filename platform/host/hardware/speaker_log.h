// What the speaker played, for the window's sound and for tests.
#pragma once
#include <stdint.h>
#include <vector>

namespace host {

// Every change of tone with its time; hz 0 is silence.
struct SpeakerEvent {
    uint64_t t_us;
    uint16_t hz;
};
const std::vector<SpeakerEvent>& speaker_log();
uint16_t speaker_hz();  // the tone sounding now, 0 when silent

void speaker_reset();  // silent, empty log

}  // namespace host
