// The picture in a window: the 640x350 frame scaled by nearest neighbour
// into the largest rectangle of the chosen shape that fits the window,
// centred. Each window draws through it into 32-bit pixels of its own and
// sends the rectangles it drew, so both windows show the same pixels.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "display_watch.h"

namespace host {

enum class PictureShape {
    four_three,  // the monitor's 4:3, as the adapter's 350 lines fill the screen
    square,      // square pixels: 640:350
};

// A rectangle of the surface, in its pixels.
struct PictureRect {
    int x, y, w, h;
};

class PictureScale {
public:
    explicit PictureScale(PictureShape shape) : shape_(shape) {}

    // Fits the picture into a surface of w x h pixels and builds the tables
    // that the drawing and the pointer's mapping use.
    void fit(int w, int h);

    // Draws the changed parts of `frame` (640x350 6-bit values, of which
    // `changed` differs from the frame drawn last), or with `whole` all of it,
    // into 32-bit `pixels` of `pitch` bytes a row, each value through
    // `colour`. *rects gets what was drawn; rows close together go into one
    // rectangle around them, as a few larger requests cost a display less
    // than many small ones.
    void draw(const uint8_t* frame, const ChangedRows& changed, bool whole, uint8_t* pixels,
              size_t pitch, const uint32_t colour[64], std::vector<PictureRect>* rects) const;

    // The picture's pixel under surface position (x, y), held inside the picture.
    void to_picture(int x, int y, int* px, int* py) const;

    // Where the picture lies in the surface.
    PictureRect place() const { return {dst_x_, dst_y_, dst_w_, dst_h_}; }

private:
    PictureShape shape_;
    int dst_x_ = 0, dst_y_ = 0, dst_w_ = 0, dst_h_ = 0;  // the picture, in surface pixels
    std::vector<int> src_x_;                             // source column of each picture column
    std::vector<int> src_y_;                             // source row of each picture row
    std::vector<int> first_col_;  // first picture column of each source column, and 640's
    std::vector<int> first_row_;  // first picture row of each source row, and 350's
};

}  // namespace host
