// The frames of a window, paced by machine time.
#include "frame_client.h"

#include <stdio.h>

#include "ega_adapter.h"
#include "run_control.h"

namespace host {

void FrameClient::on_time(uint64_t now) {
    update_sound();
    const bool early = presented_early_;
    presented_early_ = false;
    if (now < next_frame_) return;
    bool events = pump();
    if (abort_requested()) return;
    // A frame drawn just before the sleep up to now shows what there is;
    // events may change it (the pointer, the window).
    if (events || !early) present();
    after_frame();
    next_frame_ = ega_frame_start_us(ega_frame_at(now) + 1);
}

void FrameClient::before_sleep(uint64_t now, uint64_t until) {
    if (now >= next_frame_ || until < next_frame_) return;
    present();
    presented_early_ = true;
}

void FrameClient::present() {
    frame_.update();
    std::string error;
    if (!show(frame_.pixels(), frame_.changed(), &error) && !warned_draw_) {
        fprintf(stderr,
                "3dfxwrec: cannot draw into the window (%s); the picture may be out of date.\n",
                error.empty() ? "no reason given" : error.c_str());
        warned_draw_ = true;
    }
    frame_.shown();
}

}  // namespace host
