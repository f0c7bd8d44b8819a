// The mouse driver's pointer: an arrow that the window draws over the picture
// (never into display memory), its tip at the driver's position.
#pragma once
#include <stdint.h>

namespace host {

constexpr int POINTER_W = 11;
constexpr int POINTER_H = 18;

// Draws the arrow into a 640x350 frame of 6-bit colour values with its tip at
// (x, y); what falls off the screen is left out.
void draw_pointer(uint8_t* frame, int x, int y);

}  // namespace host
