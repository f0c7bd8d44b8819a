// The picture in the SDL window (window/picture_scale.h scales it), black
// around it. Only the parts of rows that changed are redrawn and sent to the
// display.
#pragma once
#include <SDL_rect.h>
#include <stdint.h>

#include <vector>

#include "display_watch.h"
#include "picture_scale.h"

struct SDL_Window;
struct SDL_Surface;

namespace host {

class Picture {
public:
    Picture(SDL_Window* window, PictureShape shape);
    ~Picture();

    // The window changed size or lost its contents: the next show redraws all.
    void invalidate() { valid_ = false; }

    // Shows a frame of 6-bit colour values, 640x350 (the pointer drawn in),
    // of which `changed` (a span for each of some rows) differs from the frame shown last.
    // Returns false with *error when the window cannot be drawn into.
    bool show(const uint8_t* frame, const ChangedRows& changed, const char** error);

    // The picture's pixel under window position (wx, wy), held inside the picture.
    void to_picture(int wx, int wy, int* px, int* py);

private:
    bool prepare(bool* fresh, const char** error);
    void draw(const uint8_t* frame, const ChangedRows& changed, bool whole);
    void send(bool whole);
    void drop_shadow();

    SDL_Window* window_;
    PictureScale scale_;
    bool valid_ = false;
    SDL_Surface* target_ = nullptr;  // the window's surface
    SDL_Surface* shadow_ = nullptr;  // a 32-bit surface to draw in when the window's is not
    int win_w_ = 0, win_h_ = 0;      // window size in its own coordinates
    double point_scale_x_ = 1, point_scale_y_ = 1;  // surface pixels per window unit
    uint32_t colour_[64] = {};        // the 6-bit colours in the drawn surface's format
    std::vector<PictureRect> drawn_;  // what a frame drew
    std::vector<SDL_Rect> rects_;     // what a frame sends to the display
};

}  // namespace host
