// How both windows keep the display's 70 frames a second on the real-time
// front-end: at each frame start (or just before the sleep that reaches it)
// the window takes its input once and shows the frame; in between, only the
// sound hears of the speaker's changes.
#pragma once
#include <stdint.h>

#include <string>

#include "realtime.h"
#include "window_frame.h"
#include "window_options.h"

namespace host {

class FrameClient : public RealTimeClient {
public:
    void on_time(uint64_t now) override;
    uint64_t next_due_us() override { return next_frame_; }
    // A sleep that reaches the next frame: the frame is drawn before it,
    // while what the program drew since the last frame is still in the cache
    // (after the sleep it mostly is not). The picture is the same, since
    // nothing changes during the sleep.
    void before_sleep(uint64_t now, uint64_t until) override;

    // After the front-end is current, so that the sound follows its clock:
    // the sound, unless the options turned it off.
    void start_sound() {
        if (want_sound_) open_sound();
    }

protected:
    // The window opened with `o`: frames start again at time 0, and the
    // sound and Ctrl+F5 follow the options.
    void opened(const WindowOptions& o) {
        next_frame_ = 0;
        presented_early_ = false;
        want_sound_ = o.sound;
        shots_dir_ = o.shots_dir;
    }
    // Where Ctrl+F5 saves its pictures.
    const std::string& shots_dir() const { return shots_dir_; }
    // The displayed frame with the driver's pointer over it; only what changed
    // since the last frame is drawn again.
    void present();

    // Opens the sound device; passes the speaker's changes on to it.
    virtual void open_sound() = 0;
    virtual void update_sound() = 0;
    // Takes the window's input waiting; whether there was any.
    virtual bool pump() = 0;
    // Draws the frame's changes (`changed`) into the window; false with
    // *error when it cannot.
    virtual bool show(const uint8_t* frame, const ChangedRows& changed, std::string* error) = 0;
    // After each frame: what the window must check then.
    virtual void after_frame() {}

private:
    WindowFrame frame_;
    uint64_t next_frame_ = 0;
    bool presented_early_ = false;  // by before_sleep, with nothing between it and on_time
    bool warned_draw_ = false;
    bool want_sound_ = false;
    std::string shots_dir_;
};

}  // namespace host
