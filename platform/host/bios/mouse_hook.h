// The mouse driver's hook of interrupt 10h, as resident drivers have it.
#pragma once
#include <stdint.h>

namespace host {

// After a mode set to `mode`: the pointer is hidden (as after a reset) and the
// range is the new mode's screen, 640x350 in modes 0Fh and 10h, 640x200 in
// the others; the pointer is held inside it. Nothing without a driver.
void mouse_after_mode_set(uint8_t mode);

}  // namespace host
