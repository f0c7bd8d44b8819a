// The frame that a window shows: the adapter's displayed page, kept up to
// date by the display watch, with the mouse driver's arrow drawn over it at
// the driver's position (never into display memory), and what changed since
// the frame shown last.
#pragma once
#include <stdint.h>

#include "display_watch.h"

namespace host {

class WindowFrame {
public:
    // Brings the frame up to date with the adapter and the driver's pointer;
    // changed() then holds what differs from the frame shown last.
    void update();
    // 640x350 6-bit colour values, the pointer drawn in.
    const uint8_t* pixels() const { return watch_.frame(); }
    const ChangedRows& changed() const { return changed_; }
    // The frame went to the screen: nothing differs any more (cleared now,
    // while the changed rows are in the cache).
    void shown() { changed_.clear(); }

private:
    void restore_under_pointer(int x, int y);
    void mark_pointer(int x, int y);

    DisplayWatch watch_;
    ChangedRows changed_;  // of the frame since the last one shown
    bool pointer_shown_ = false;
    int pointer_x_ = 0, pointer_y_ = 0;
};

}  // namespace host
