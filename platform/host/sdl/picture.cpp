// The scaled picture into the window's surface, row by changed row.
#include "picture.h"

#include <SDL.h>

#include "display.h"

namespace host {

Picture::Picture(SDL_Window* window, PictureShape shape) : window_(window), scale_(shape) {}

Picture::~Picture() { drop_shadow(); }

void Picture::drop_shadow() {
    if (shadow_) SDL_FreeSurface(shadow_);
    shadow_ = nullptr;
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

    scale_.fit(s->w, s->h);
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
    SDL_Surface* d = shadow_ ? shadow_ : target_;
    bool locked = SDL_MUSTLOCK(d) && SDL_LockSurface(d) == 0;
    scale_.draw(frame, changed, whole, static_cast<uint8_t*>(d->pixels), size_t(d->pitch), colour_,
                &drawn_);
    if (locked) SDL_UnlockSurface(d);
    rects_.clear();
    for (const PictureRect& r : drawn_) rects_.push_back({r.x, r.y, r.w, r.h});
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
        scale_.fit(ww, wh);
    }
    scale_.to_picture(int(wx * point_scale_x_), int(wy * point_scale_y_), px, py);
}

}  // namespace host
