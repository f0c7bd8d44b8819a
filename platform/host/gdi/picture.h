// The picture in the GDI window: scaled by window/picture_scale.h into a
// 32-bit image of the client area's size, black around it, and sent to the
// window by StretchDIBits, only the rectangles that changed.
#pragma once
#include <windows.h>

#include <stdint.h>

#include <vector>

#include "display_watch.h"
#include "picture_scale.h"

namespace host {

class GdiPicture {
public:
    GdiPicture(HWND window, PictureShape shape);

    // The window changed size: the next show redraws all.
    void invalidate() { valid_ = false; }

    // Shows a frame of 6-bit colour values, 640x350 (the pointer drawn in), of
    // which `changed` differs from the frame shown last. False when the window
    // cannot be drawn into.
    bool show(const uint8_t* frame, const ChangedRows& changed);

    // WM_PAINT: the window lost part of its contents; they come from the image.
    void paint();

    // The picture's pixel under client position (cx, cy), held inside the picture.
    void to_picture(int cx, int cy, int* px, int* py);

private:
    void prepare(bool* fresh);
    bool send(HDC dc, const PictureRect& r);

    HWND window_;
    PictureScale scale_;
    bool valid_ = false;
    int w_ = 0, h_ = 0;            // the client area and the image
    std::vector<uint32_t> image_;  // w_ x h_, 0x00RRGGBB
    uint32_t colour_[64] = {};     // the 6-bit colours as the image holds them
    std::vector<PictureRect> drawn_;
};

}  // namespace host
