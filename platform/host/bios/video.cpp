// The program's video services (platform/video.h) and the display's view
// (display.h) over the machine's one EGA adapter.
#include "video.h"

#include "display.h"
#include "ega_adapter.h"
#include "machine_time.h"
#include "mouse_hook.h"
#include "pc.h"

namespace host {

void video_reset() { ega().power_on(); }

void displayed_frame(uint8_t* out) { ega().displayed_frame(out); }
void displayed_nibbles(uint8_t* out, int stride, uint8_t colours[16]) {
    ega().displayed_nibbles(out, stride, colours);
}
void displayed_colours(uint8_t colours[16]) { ega().displayed_colours(colours); }
bool displayed_nibble_row_update(int y, uint8_t* row) {
    return ega().displayed_nibble_row_update(y, row);
}

// rgbRGB: bits 0-2 are the primary blue, green and red (two thirds of full
// intensity), bits 3-5 the secondary ones (one third).
uint32_t ega_colour_rgb(uint8_t value) {
    uint32_t rgb = 0;
    for (int gun = 0; gun < 3; ++gun) {  // 0 blue, 1 green, 2 red
        uint32_t level = (value >> gun & 1) * 0xAA + (value >> (gun + 3) & 1) * 0x55;
        rgb |= level << (8 * gun);
    }
    return rgb;
}

const uint8_t EGA_DEFAULT_PALETTE[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                         0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

}  // namespace host

uint8_t port_in(uint16_t port) {
    // Input status register 1 is read only to wait for the retrace.
    if (port == 0x3DA) host::note_call(host::PlatformCall::retrace_wait);
    return host::ega().port_in(port);
}
// port_out and the display memory accesses are inline (video_inline.h).

// The mouse driver hooks the interrupt and follows a mode set.
void int10(REGS* r) {
    const bool mode_set = r->h.ah == 0x00;
    host::ega().int10(&r->x.ax, &r->x.bx);
    if (mode_set) host::mouse_after_mode_set(host::ega().mode());
}
