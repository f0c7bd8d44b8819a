// The speaker's tone log, forwarded to a square wave that a feeder thread
// renders into waveOut's blocks as the device gives them back. While the
// speaker stays silent no block is queued, so the thread sleeps until a tone
// comes instead of waking a hundred times a second to play zeros.
#include "speaker.h"

#include <windows.h>
// After windows.h:
#include <mmsystem.h>
#include <stdio.h>

#include <mutex>
#include <string>
#include <thread>

#include "pc.h"
#include "realtime.h"
#include "speaker_feed.h"

namespace host {

namespace {

constexpr int BLOCKS = 3;  // queued at once: about 32 ms ahead

bool active = false;   // opened and not yet closed (main thread)
size_t forwarded = 0;  // speaker_log entries already passed on (main thread)
HWAVEOUT device = nullptr;
HANDLE block_done = nullptr;  // set by the device as it gives a block back
HANDLE wake = nullptr;        // set by a change of tone and by the close
std::thread* feeder = nullptr;
int16_t samples[BLOCKS][SPEAKER_BLOCK_SAMPLES];
WAVEHDR headers[BLOCKS];

std::mutex lock;  // guards the rest
SquareWave* wave = nullptr;
bool quit = false;
uint64_t last_change_us = 0;

// The system's words for a waveOut error.
std::string wave_error(MMRESULT r) {
    char text[MAXERRORLENGTH] = "";
    if (waveOutGetErrorTextA(r, text, sizeof text) != MMSYSERR_NOERROR)
        snprintf(text, sizeof text, "waveOut error %u", unsigned(r));
    return text;
}

// Renders block b and hands it to the device.
bool queue(int b, std::string* error) {
    {
        std::lock_guard<std::mutex> g(lock);
        wave->render(samples[b], SPEAKER_BLOCK_SAMPLES, real_time_now_us());
    }
    MMRESULT r = waveOutWrite(device, &headers[b], sizeof headers[b]);
    if (r != MMSYSERR_NOERROR) *error = wave_error(r);
    return r == MMSYSERR_NOERROR;
}

// Keeps the device's queue full while there is sound to play, and lets it
// run dry once the speaker has been silent for SPEAKER_IDLE_US with every change played.
void feed() {
    bool queued[BLOCKS] = {};
    for (;;) {
        bool idle;
        {
            std::lock_guard<std::mutex> g(lock);
            if (quit) return;
            idle = wave->quiet() &&
                   real_time_now_us() >= last_change_us + SPEAKER_TRAIL_US + SPEAKER_IDLE_US;
        }
        for (int b = 0; b < BLOCKS; ++b) {
            if (queued[b] && !(headers[b].dwFlags & WHDR_DONE)) continue;
            queued[b] = false;
            if (idle) continue;
            std::string error;
            if (!queue(b, &error)) {
                fprintf(stderr,
                        "3dfxwrec: the sound device refused a block (%s); the run goes "
                        "on silent.\n",
                        error.c_str());
                return;
            }
            queued[b] = true;
        }
        bool any = false;
        for (bool q : queued) any = any || q;
        // Idle with nothing queued: until a change of tone; else until a block
        // comes back (or the idle time could have run out).
        HANDLE events[2] = {block_done, wake};
        WaitForMultipleObjects(2, events, FALSE, any ? 100 : INFINITE);
    }
}

}  // namespace

bool speaker_out_open() {
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = SPEAKER_RATE;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = SPEAKER_RATE * 2;
    block_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    MMRESULT r = waveOutOpen(&device, WAVE_MAPPER, &f, DWORD_PTR(block_done), 0, CALLBACK_EVENT);
    if (r != MMSYSERR_NOERROR) {
        say_no_sound_device(wave_error(r));
        CloseHandle(block_done);
        CloseHandle(wake);
        device = nullptr;
        return false;
    }
    static SquareWave the_wave(SPEAKER_RATE, SPEAKER_AMPLITUDE, SPEAKER_TRAIL_US);
    wave = &the_wave;
    for (int b = 0; b < BLOCKS; ++b) {
        headers[b] = {};
        headers[b].lpData = reinterpret_cast<LPSTR>(samples[b]);
        headers[b].dwBufferLength = sizeof samples[b];
        waveOutPrepareHeader(device, &headers[b], sizeof headers[b]);
    }
    forwarded = speaker_log().size();
    quit = false;
    last_change_us = real_time_now_us();
    feeder = new std::thread(feed);
    active = true;
    return true;
}

void speaker_out_update() {
    if (!active) return;
    if (!speaker_log_grew(&forwarded)) return;
    {
        std::lock_guard<std::mutex> g(lock);
        forward_speaker_log(wave, &forwarded, &last_change_us);
    }
    SetEvent(wake);
}

void speaker_out_close() {
    if (!active) return;
    {
        std::lock_guard<std::mutex> g(lock);
        quit = true;
    }
    SetEvent(wake);
    feeder->join();
    delete feeder;
    feeder = nullptr;
    waveOutReset(device);  // gives every queued block back
    for (WAVEHDR& h : headers) waveOutUnprepareHeader(device, &h, sizeof h);
    waveOutClose(device);
    device = nullptr;
    CloseHandle(block_done);
    CloseHandle(wake);
    active = false;
}

}  // namespace host
