// Nearest-neighbour scaling into the window's surface, row by changed row.
#include "picture.h"

#include <SDL.h>

#include <algorithm>

#include "display.h"

namespace host {

namespace {
// Changed rows at most this far apart are sent in one rectangle.
constexpr int RECT_GAP_ROWS = 8;
}  // namespace

Picture::Picture(SDL_Window* window, PictureShape shape) : window_(window), shape_(shape) {}

Picture::~Picture() { drop_shadow(); }

void Picture::drop_shadow() {
    if (shadow_) SDL_FreeSurface(shadow_);
    shadow_ = nullptr;
}

// The largest rectangle of the picture's shape in a surface of w x h, centred.
void Picture::fit(int w, int h) {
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
}

// Fits the picture into the window, builds the column and row tables and the
// colour table for the surface's pixel format.
// *fresh tells whether it did (everything must then be drawn again).
bool Picture::prepare(bool* fresh, const char** error) {
    *fresh = false;
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) {
        *error = SDL_GetError();
        return false;
    }
    int ww, wh;
    SDL_GetWindowSize(window_, &ww, &wh);
    bool same = valid_ && s == target_ && ww == win_w_ && wh == win_h_ &&
                (shadow_ ? shadow_->w == s->w && shadow_->h == s->h : true);
    if (same) return true;

    *fresh = true;
    target_ = s;
    win_w_ = ww > 0 ? ww : 1;
    win_h_ = wh > 0 ? wh : 1;
    point_scale_x_ = double(s->w) / win_w_;
    point_scale_y_ = double(s->h) / win_h_;
    drop_shadow();
    if (s->format->BytesPerPixel != 4) {
        shadow_ = SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 32, SDL_PIXELFORMAT_XRGB8888);
        if (!shadow_) {
            *error = SDL_GetError();
            return false;
        }
    }

    fit(s->w, s->h);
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

    SDL_Surface* d = shadow_ ? shadow_ : target_;
    for (int v = 0; v < 64; ++v) {
        uint32_t rgb = ega_colour_rgb(uint8_t(v));
        colour_[v] = SDL_MapRGB(d->format, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
    }
    valid_ = true;
    return true;
}

// Draws the changed parts of the picture and sends them to the display;
// `whole` draws and sends everything, border included.
void Picture::draw(const uint8_t* frame, const ChangedRows& changed, bool whole) {
    RowSpan whole_row;
    whole_row.add(0, SCREEN_W);
    SDL_Surface* d = shadow_ ? shadow_ : target_;
    bool locked = SDL_MUSTLOCK(d) && SDL_LockSurface(d) == 0;
    uint8_t* pixels = static_cast<uint8_t*>(d->pixels);
    rects_.clear();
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
                reinterpret_cast<uint32_t*>(pixels + size_t(dst_y_ + y) * d->pitch) + dst_x_;
            // Only the runs of cells that changed.
            span.each_run([&](int a, int b) {
                for (int x = first_col_[a]; x < first_col_[b]; ++x)
                    out[x] = colour_[src[src_x_[x]] & 0x3F];
            });
            // Rows close together go out as one rectangle around them: a few
            // larger requests cost the display less than many small ones.
            SDL_Rect r = {dst_x_ + x0, dst_y_ + y, x1 - x0, 1};
            if (!rects_.empty() && rects_.back().y + rects_.back().h + RECT_GAP_ROWS >= r.y) {
                SDL_Rect& last = rects_.back();
                int left = std::min(last.x, r.x), right = std::max(last.x + last.w, r.x + r.w);
                last.x = left;
                last.w = right - left;
                last.h = r.y + 1 - last.y;
            } else {
                rects_.push_back(r);
            }
        }
    };
    if (whole)
        for (int sy = 0; sy < SCREEN_H; ++sy) draw_row(sy);
    else
        changed.each_row_down(draw_row);
    if (locked) SDL_UnlockSurface(d);
    send(whole);
}

// Sends what draw drew (rects_, or everything) to the display.
void Picture::send(bool whole) {
    if (whole) {
        if (shadow_) SDL_BlitSurface(shadow_, nullptr, target_, nullptr);
        SDL_UpdateWindowSurface(window_);
        return;
    }
    if (rects_.empty()) return;
    if (shadow_)
        for (SDL_Rect r : rects_) {
            SDL_Rect to = r;
            SDL_BlitSurface(shadow_, &r, target_, &to);
        }
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size()));
}

bool Picture::show(const uint8_t* frame, const ChangedRows& changed, const char** error) {
    bool fresh;
    if (!prepare(&fresh, error)) return false;
    if (!fresh) {
        // Nothing changed: nothing to draw or send.
        if (changed.empty()) return true;
    }
    if (fresh) {
        SDL_Surface* d = shadow_ ? shadow_ : target_;
        SDL_FillRect(d, nullptr, SDL_MapRGB(d->format, 0, 0, 0));
        draw(frame, changed, true);
    } else {
        draw(frame, changed, false);
    }
    return true;
}

void Picture::to_picture(int wx, int wy, int* px, int* py) {
    if (!valid_) {
        // Before the first frame (or just after a change of size): the window's
        // own size, in its own coordinates.
        int ww, wh;
        SDL_GetWindowSize(window_, &ww, &wh);
        point_scale_x_ = point_scale_y_ = 1;
        fit(ww, wh);
    }
    int sx = int(wx * point_scale_x_) - dst_x_;
    int sy = int(wy * point_scale_y_) - dst_y_;
    int x = dst_w_ > 0 ? int(int64_t(sx) * SCREEN_W / dst_w_) : 0;
    int y = dst_h_ > 0 ? int(int64_t(sy) * SCREEN_H / dst_h_) : 0;
    if (sx < 0) x = 0;
    if (sy < 0) y = 0;
    *px = x < 0 ? 0 : x >= SCREEN_W ? SCREEN_W - 1 : x;
    *py = y < 0 ? 0 : y >= SCREEN_H ? SCREEN_H - 1 : y;
}

}  // namespace host
