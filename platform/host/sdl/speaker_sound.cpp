// The speaker's tone log, forwarded to a square wave in the audio thread.
// While the speaker stays silent the device is closed, so that no sound thread
// wakes a hundred times a second to play zeros; a keeper thread opens it again
// when a tone comes, without holding up the program (an open can take a while).
#include "speaker_sound.h"

#include <SDL.h>
#include <stdio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "pc.h"
#include "quiet_stderr.h"
#include "realtime.h"
#include "speaker_feed.h"

namespace host {

namespace {

bool active = false;           // the sound was opened and not yet closed (main thread)
size_t forwarded = 0;          // speaker_log entries already passed on (main thread)
SDL_AudioDeviceID device = 0;  // open while the speaker plays (keeper thread)
std::thread* keeper = nullptr;

std::mutex lock;  // guards the rest
std::condition_variable wake;
SquareWave* wave = nullptr;
bool closed = false;  // the device is closed: a change must wake the keeper
bool lost = false;    // it could not be opened again: silent from now on
bool quit = false;
uint64_t last_change_us = 0;

void SDLCALL fill(void*, Uint8* stream, int len) {
    int n = len / int(sizeof(int16_t));
    std::lock_guard<std::mutex> g(lock);
    wave->render(reinterpret_cast<int16_t*>(stream), n, real_time_now_us());
}

// The first open keeps the drivers' chatter off standard error; later ones,
// in the keeper thread, must not silence the main thread's messages.
SDL_AudioDeviceID open_device(bool quiet_stderr) {
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = SPEAKER_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = SPEAKER_BLOCK_SAMPLES;
    want.callback = fill;
    SDL_AudioSpec have;
    SDL_AudioDeviceID d;
    if (quiet_stderr) {
        QuietStderr quiet;
        d = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    } else {
        d = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (d != 0) SDL_PauseAudioDevice(d, 0);
    return d;
}

// Closes the device once the speaker has been silent for SPEAKER_IDLE_US with every
// change played, and opens it again for the next change.
void keep() {
    std::unique_lock<std::mutex> g(lock);
    while (!quit) {
        if (closed) {
            if (wave->quiet()) {
                wake.wait(g);
                continue;
            }
            g.unlock();
            SDL_AudioDeviceID d = open_device(false);
            g.lock();
            if (d == 0) {
                fprintf(stderr,
                        "3dfxwrec: the sound device cannot be opened again (%s); the "
                        "run goes on silent.\n",
                        SDL_GetError());
                lost = true;
                wave->silence();
                break;
            }
            device = d;
            closed = false;
            continue;
        }
        uint64_t now = real_time_now_us();
        uint64_t idle_at = last_change_us + SPEAKER_TRAIL_US + SPEAKER_IDLE_US;
        if (now >= idle_at && wave->quiet()) {
            closed = true;
            SDL_AudioDeviceID d = device;
            device = 0;
            g.unlock();
            SDL_CloseAudioDevice(d);  // waits for the sound thread, which takes the lock
            g.lock();
            continue;
        }
        wake.wait_for(g,
                      std::chrono::microseconds(now < idle_at ? idle_at - now : SPEAKER_IDLE_US));
    }
}

}  // namespace

bool speaker_sound_open() {
    int init;
    {
        QuietStderr quiet;
        init = SDL_InitSubSystem(SDL_INIT_AUDIO);
    }
    if (init != 0) {
        fprintf(stderr,
                "3dfxwrec: no sound (%s); the run goes on silent. --mute turns sound off.\n",
                SDL_GetError());
        return false;
    }
    static SquareWave the_wave(SPEAKER_RATE, SPEAKER_AMPLITUDE, SPEAKER_TRAIL_US);
    wave = &the_wave;
    forwarded = speaker_log().size();
    device = open_device(true);
    if (device == 0) {
        say_no_sound_device(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    closed = lost = quit = false;
    last_change_us = real_time_now_us();
    keeper = new std::thread(keep);
    active = true;
    return true;
}

void speaker_sound_update() {
    if (!active) return;
    if (!speaker_log_grew(&forwarded)) return;
    std::lock_guard<std::mutex> g(lock);
    if (lost) {
        forwarded = speaker_log().size();
        return;
    }
    forward_speaker_log(wave, &forwarded, &last_change_us);
    wake.notify_one();
}

void speaker_sound_close() {
    if (!active) return;
    {
        std::lock_guard<std::mutex> g(lock);
        quit = true;
        wake.notify_one();
    }
    keeper->join();
    delete keeper;
    keeper = nullptr;
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
    active = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace host
