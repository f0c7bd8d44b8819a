// Nearest-neighbour scaling into 32-bit pixels, row by changed row.
#include "picture_scale.h"

#include <algorithm>

#include "display.h"

namespace host {

namespace {
// Changed rows at most this far apart are sent in one rectangle.
constexpr int RECT_GAP_ROWS = 8;
}  // namespace

void PictureScale::fit(int w, int h) {
    const int aw = shape_ == PictureShape::four_three ? 4 : SCREEN_W;
    const int ah = shape_ == PictureShape::four_three ? 3 : SCREEN_H;
    if (int64_t(w) * ah > int64_t(h) * aw) {
        dst_h_ = h;
        dst_w_ = int(int64_t(h) * aw / ah);
    } else {
        dst_w_ = w;
        dst_h_ = int(int64_t(w) * ah / aw);
    }
    if (dst_w_ < 1) dst_w_ = 1;
    if (dst_h_ < 1) dst_h_ = 1;
    dst_x_ = (w - dst_w_) / 2;
    dst_y_ = (h - dst_h_) / 2;

    // Each picture pixel takes the source pixel under its centre.
    src_x_.resize(dst_w_);
    for (int x = 0; x < dst_w_; ++x)
        src_x_[x] = int((int64_t(2 * x + 1) * SCREEN_W) / (2 * dst_w_));
    first_col_.assign(SCREEN_W + 1, dst_w_);
    for (int x = dst_w_ - 1; x >= 0; --x) first_col_[src_x_[x]] = x;
    for (int sx = SCREEN_W - 1; sx >= 0; --sx)
        if (first_col_[sx] > first_col_[sx + 1]) first_col_[sx] = first_col_[sx + 1];
    src_y_.resize(dst_h_);
    for (int y = 0; y < dst_h_; ++y)
        src_y_[y] = int((int64_t(2 * y + 1) * SCREEN_H) / (2 * dst_h_));
    first_row_.assign(SCREEN_H + 1, dst_h_);
    for (int y = dst_h_ - 1; y >= 0; --y) first_row_[src_y_[y]] = y;
    for (int sy = SCREEN_H - 1; sy >= 0; --sy)
        if (first_row_[sy] > first_row_[sy + 1]) first_row_[sy] = first_row_[sy + 1];
}

void PictureScale::draw(const uint8_t* frame, const ChangedRows& changed, bool whole,
                        uint8_t* pixels, size_t pitch, const uint32_t colour[64],
                        std::vector<PictureRect>* rects) const {
    RowSpan whole_row;
    whole_row.add(0, SCREEN_W);
    rects->clear();
    // The changed source rows from the top; source row sy makes picture rows
    // first_row_[sy] .. first_row_[sy + 1] - 1.
    auto draw_row = [&](int sy) {
        const RowSpan& span = whole ? whole_row : changed[sy];
        if (span.empty()) return;
        int x0 = first_col_[span.x0], x1 = first_col_[span.x1];
        if (x0 >= x1) return;
        const uint8_t* src = frame + sy * SCREEN_W;
        for (int y = first_row_[sy]; y < first_row_[sy + 1]; ++y) {
            uint32_t* out =
                reinterpret_cast<uint32_t*>(pixels + size_t(dst_y_ + y) * pitch) + dst_x_;
            // Only the runs of cells that changed.
            span.each_run([&](int a, int b) {
                for (int x = first_col_[a]; x < first_col_[b]; ++x)
                    out[x] = colour[src[src_x_[x]] & 0x3F];
            });
            PictureRect r = {dst_x_ + x0, dst_y_ + y, x1 - x0, 1};
            if (!rects->empty() && rects->back().y + rects->back().h + RECT_GAP_ROWS >= r.y) {
                PictureRect& last = rects->back();
                int left = std::min(last.x, r.x), right = std::max(last.x + last.w, r.x + r.w);
                last.x = left;
                last.w = right - left;
                last.h = r.y + 1 - last.y;
            } else {
                rects->push_back(r);
            }
        }
    };
    if (whole)
        for (int sy = 0; sy < SCREEN_H; ++sy) draw_row(sy);
    else
        changed.each_row_down(draw_row);
}

void PictureScale::to_picture(int sx, int sy, int* px, int* py) const {
    sx -= dst_x_;
    sy -= dst_y_;
    int x = dst_w_ > 0 ? int(int64_t(sx) * SCREEN_W / dst_w_) : 0;
    int y = dst_h_ > 0 ? int(int64_t(sy) * SCREEN_H / dst_h_) : 0;
    if (sx < 0) x = 0;
    if (sy < 0) y = 0;
    *px = x < 0 ? 0 : x >= SCREEN_W ? SCREEN_W - 1 : x;
    *py = y < 0 ? 0 : y >= SCREEN_H ? SCREEN_H - 1 : y;
}

}  // namespace host
