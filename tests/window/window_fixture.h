// Whole runs in the window on a fresh copy of the demo drive, next to
// headless runs of the same steps that give the pictures to expect.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "x_session.h"

namespace winfix {

// Where the tests put the host pointer while they look at a screen: a plain
// part of every screen, which the comparisons leave out.
constexpr int REST_X = 600, REST_Y = 60;
// The Install button's middle.
constexpr int INSTALL_X = 90, INSTALL_Y = 300;

// The sound that the disk audio driver writes: 16-bit mono at 48 kHz.
constexpr int SOUND_RATE = 48000;

class WindowTest : public support::DemoTest {
protected:
    void SetUp() override;

    // Runs the steps of `script` headless on another fresh copy of the demo
    // drive and returns its snapshots ("snap NAME.png" lines) by NAME.
    std::map<std::string, Image> headless_pictures(const std::string& script);

    // Starts the window on root() with drive C: on root()/C, at scale 1, the
    // sound going to sound_file(); `env` adds to or replaces the environment.
    void start(WindowRun& w, const std::vector<std::string>& extra = {},
               std::map<std::string, std::string> env = {});
    std::string sound_file() const { return tmp / "speaker.raw"; }
    std::vector<int16_t> sound() const;

    // Starts the window (as start does), waits for want["title"], presses
    // Enter and waits for want["dialog"].
    void start_at_the_dialog(WindowRun& w, std::map<std::string, Image>& want,
                             const std::vector<std::string>& extra = {});

    // Waits for `want` in the window, the pointer resting at (px, py); fails the test otherwise.
    void expect_screen(WindowRun& w, const Image& want, bool starless, double seconds,
                       const char* what, int px = REST_X, int py = REST_Y);

    // Every file in the game directory is a whole payload file: nothing
    // half-written, nothing else. Returns how many there are.
    int only_whole_payload_files();

    ScratchDir ref_;
};

}  // namespace winfix
