// What the adapter shows: the displayed page after the attribute palette, for
// snapshots and for the window.
#pragma once
#include <stdint.h>

namespace host {

constexpr int SCREEN_W = 640;
constexpr int SCREEN_H = 350;

// Fills out[y * 640 + x] with the 6-bit EGA colour value (rgbRGB) that the
// display shows at (x, y): the displayed page through the palette registers,
// 0 while the picture is blanked. The mouse pointer is not included.
void displayed_frame(uint8_t* out);

// The same picture at 4 bits a pixel: 350 rows of 320 bytes at out + y * stride,
// the left pixel of each pair in the high nibble; a nibble c shows as the
// 6-bit colour value colours[c].
void displayed_nibbles(uint8_t* out, int stride, uint8_t colours[16]);

// The same a row at a time, for an encoder that looks at each row against the
// one above: the 6-bit colour value that each nibble shows, and row y (320
// bytes) written over `row`, which holds row y - 1 as this wrote it (anything
// for y = 0). Only the groups of 8 pixels that differ from row y - 1 are
// written; returns whether there were any (always true for y = 0).
void displayed_colours(uint8_t colours[16]);
bool displayed_nibble_row_update(int y, uint8_t* row);

// 0xRRGGBB of a 6-bit EGA colour value (each gun 0, 0x55, 0xAA or 0xFF).
uint32_t ega_colour_rgb(uint8_t value);

// The default palette: colour index i shows as EGA_DEFAULT_PALETTE[i].
extern const uint8_t EGA_DEFAULT_PALETTE[16];

}  // namespace host
