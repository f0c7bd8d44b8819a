// The PC speaker: a log of every change of tone, with its time; and the
// millisecond delay.
#include "speaker.h"

#include "machine_time.h"
#include "speaker_log.h"

namespace host {

namespace {
std::vector<SpeakerEvent> events;
uint16_t sounding = 0;

void set_tone(uint16_t hz) {
    note_call(PlatformCall::speaker);
    if (hz == sounding) return;
    sounding = hz;
    events.push_back({now_us(), hz});
}
}  // namespace

const std::vector<SpeakerEvent>& speaker_log() { return events; }
uint16_t speaker_hz() { return sounding; }

void speaker_reset() {
    events.clear();
    sounding = 0;
}

}  // namespace host

// A tone of 0 Hz cannot be programmed into the timer; it is taken as silence.
void spk_sound(uint16_t hz) { host::set_tone(hz); }
void spk_nosound(void) { host::set_tone(0); }

void delay_ms(uint16_t ms) {
    host::note_call(host::PlatformCall::delay);
    host::wait_until_us(host::now_us() + uint64_t(ms) * 1000);
}
