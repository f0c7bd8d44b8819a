// The speaker's tone log, forwarded to a square wave in the audio thread.
#include "speaker_sound.h"

#include <SDL.h>
#include <stdio.h>

#include <mutex>

#include "pc.h"
#include "quiet_stderr.h"
#include "realtime.h"
#include "square_wave.h"

namespace host {

namespace {

constexpr int RATE = 48000;
constexpr int BLOCK_SAMPLES = 512;       // about 11 ms a callback
constexpr int16_t AMPLITUDE = 6000;      // a fifth of full scale: a speaker, not an alarm
// The wave trails machine time by this much, more than two callbacks apart,
// so that every change is known before its samples are made.
constexpr uint64_t TRAIL_US = 35000;

SDL_AudioDeviceID device = 0;
std::mutex lock;
SquareWave* wave = nullptr;   // guarded by lock
size_t forwarded = 0;         // speaker_log entries already passed on

void SDLCALL fill(void*, Uint8* stream, int len) {
    int n = len / int(sizeof(int16_t));
    std::lock_guard<std::mutex> g(lock);
    wave->render(reinterpret_cast<int16_t*>(stream), n, real_time_now_us());
}

}  // namespace

bool speaker_sound_open() {
    int init;
    {
        QuietStderr quiet;
        init = SDL_InitSubSystem(SDL_INIT_AUDIO);
    }
    if (init != 0) {
        fprintf(stderr, "3dfxwrec: no sound (%s); the run goes on silent. --mute turns sound off.\n",
                SDL_GetError());
        return false;
    }
    static SquareWave the_wave(RATE, AMPLITUDE, TRAIL_US);
    wave = &the_wave;
    forwarded = speaker_log().size();
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = BLOCK_SAMPLES;
    want.callback = fill;
    SDL_AudioSpec have;
    {
        QuietStderr quiet;
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (device == 0) {
        fprintf(stderr,
                "3dfxwrec: no sound device (%s); the run goes on silent. --mute turns sound off.\n",
                SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void speaker_sound_update() {
    if (device == 0) return;
    const std::vector<SpeakerEvent>& log = speaker_log();
    if (log.size() < forwarded) forwarded = 0;  // the machine was reset
    if (log.size() == forwarded) return;
    std::lock_guard<std::mutex> g(lock);
    for (; forwarded < log.size(); ++forwarded) wave->add({log[forwarded].t_us, log[forwarded].hz});
}

void speaker_sound_close() {
    if (device == 0) return;
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace host
