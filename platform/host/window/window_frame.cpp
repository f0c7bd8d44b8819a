// The displayed frame and the driver's arrow over it.
#include "window_frame.h"

#include "display.h"
#include "pc.h"
#include "pointer.h"

namespace host {

// The pointer is drawn over the watch's own frame; when it moves or hides,
// what it covered is converted again from the adapter, and its old and new
// places count as changed.
void WindowFrame::update() {
    watch_.update(&changed_);
    MouseState m = mouse_state();
    bool shown = mouse_installed() && m.visibility >= 0;
    if (shown != pointer_shown_ || m.x != pointer_x_ || m.y != pointer_y_) {
        if (pointer_shown_) {
            mark_pointer(pointer_x_, pointer_y_);
            restore_under_pointer(pointer_x_, pointer_y_);
        }
        if (shown) mark_pointer(m.x, m.y);
        pointer_shown_ = shown;
        pointer_x_ = m.x;
        pointer_y_ = m.y;
    }
    if (shown) draw_pointer(watch_.overlay(), m.x, m.y);
}

// What the pointer at (x, y) covered, as the adapter shows it.
void WindowFrame::restore_under_pointer(int x, int y) {
    int x0 = x < 0 ? 0 : x, x1 = x + POINTER_W > SCREEN_W ? SCREEN_W : x + POINTER_W;
    if (x0 >= x1) return;
    for (int r = y < 0 ? 0 : y; r < y + POINTER_H && r < SCREEN_H; ++r) watch_.restore(r, x0, x1);
}

// The pointer's rectangle at (x, y) must be drawn again.
void WindowFrame::mark_pointer(int x, int y) {
    int x0 = x < 0 ? 0 : x, x1 = x + POINTER_W > SCREEN_W ? SCREEN_W : x + POINTER_W;
    if (x0 >= x1) return;
    for (int r = y < 0 ? 0 : y; r < y + POINTER_H && r < SCREEN_H; ++r) changed_.add(r, x0, x1);
}

}  // namespace host
