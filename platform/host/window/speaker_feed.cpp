#include "speaker_feed.h"

#include <stdio.h>

#include "pc.h"

namespace host {

bool speaker_log_grew(size_t* forwarded) {
    const std::vector<SpeakerEvent>& log = speaker_log();
    if (log.size() < *forwarded) *forwarded = 0;  // the machine was reset
    return log.size() != *forwarded;
}

void forward_speaker_log(SquareWave* wave, size_t* forwarded, uint64_t* last_change_us) {
    const std::vector<SpeakerEvent>& log = speaker_log();
    for (; *forwarded < log.size(); ++*forwarded)
        wave->add({log[*forwarded].t_us, log[*forwarded].hz});
    if (!log.empty()) *last_change_us = log.back().t_us;
}

void say_no_sound_device(const std::string& why) {
    fprintf(stderr,
            "3dfxwrec: no sound device (%s); the run goes on silent. --mute turns sound off.\n",
            why.c_str());
}

}  // namespace host
