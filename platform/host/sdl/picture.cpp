// Nearest-neighbour scaling into the window's surface, row by changed row.
#include "picture.h"

#include <SDL.h>
#include <limits.h>
#include <string.h>

#include <algorithm>

#include "display.h"
#include "huge_pages.h"

#if HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#if HAVE_X11_XCB
#include <X11/Xlib-xcb.h>
#include <errno.h>
#include <sys/socket.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#endif
#endif

namespace host {

namespace {
// Changed rows at most this far apart are sent in one rectangle.
constexpr int RECT_GAP_ROWS = 8;
// On X11, two runs go out as one rectangle when it holds at most this many
// source pixels besides theirs; a run looks for a partner among the last few.
constexpr int JOIN_SLACK_PIXELS = 16;
constexpr size_t RUNS_LOOKED_BACK = 8;
#if HAVE_X11_XCB
// Requests written straight on the socket pass xcb's own watch over the
// sequence numbers (a reply at least every 65,534 requests, so that the 16
// bits that the server sends back are read right); a request with a reply
// goes out through xcb after this many of them.
constexpr uint64_t REQUESTS_BETWEEN_REPLIES = 16384;
#endif
}  // namespace

// The window's X11 connection and an image over the shadow surface's pixels.
// Each changed run goes out as its own small request, and nothing waits for
// the server: the image's pixels are copied into the request when it is made.
// Where Xlib runs on xcb, a frame's runs are made into PutImage requests in
// place, header and pixels, and written on the socket in one send: xcb would
// copy each request into its queue and, at the flush, poll the socket before
// writing; Xlib's flush would also try to read events that are not there.
struct Picture::X11Path {
#if HAVE_X11
    Display* display = nullptr;
    ::Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XImage packed = {};  // the same format over a packed run's pixels; its size set for each
#if HAVE_X11_XCB
    xcb_connection_t* xcb = nullptr;  // null: the runs go through Xlib
    xcb_gcontext_t xcb_gc = 0;
    uint32_t pixel_words_max = 0;     // that one request without big requests may carry
    uint64_t requests_since_reply = 0;
#endif

    ~X11Path() {
        drop_image();
        if (gc) XFreeGC(display, gc);
#if HAVE_X11_XCB
        if (xcb_gc) {
            xcb_free_gc(xcb, xcb_gc);
            xcb_flush(xcb);
        }
#endif
    }
    void drop_image() {
        if (!image) return;
        image->data = nullptr;  // the shadow surface's, not the image's
        XDestroyImage(image);
        image = nullptr;
    }
    bool wrap(SDL_Surface* s) {
        drop_image();
        image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0,
                             static_cast<char*>(s->pixels), unsigned(s->w), unsigned(s->h), 32,
                             s->pitch);
        if (!image) return false;
        image->byte_order = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
        packed = *image;
        packed.data = nullptr;
        return XInitImage(&packed) != 0;
    }
    void put(const SDL_Rect& r) {
        XPutImage(display, window, gc, image, r.x, r.y, r.x, r.y, unsigned(r.w), unsigned(r.h));
    }
    // What send_runs leaves free before each run's pixels: the words of its
    // request's header, when the runs go out as requests of our own.
    size_t header_words() const {
#if HAVE_X11_XCB
        if (xcb) return sizeof(xcb_put_image_request_t) / 4;
#endif
        return 0;
    }
    // The rows of a run w pixels wide that one request may carry.
    int band_rows(int w) const {
#if HAVE_X11_XCB
        if (xcb) return std::max(1, int(pixel_words_max / uint32_t(w)));
#endif
        (void)w;
        return INT_MAX;
    }
    // Sends `rects`, whose pixels are packed row after row one after the
    // other at `buffer`, each after header_words() free words; ends the frame.
    void send_packed(uint32_t* buffer, const std::vector<SDL_Rect>& rects) {
#if HAVE_X11_XCB
        if (xcb) {
            send_requests(buffer, rects);
            return;
        }
#endif
        for (const SDL_Rect& r : rects) {
            packed.width = r.w;
            packed.height = r.h;
            packed.bytes_per_line = 4 * r.w;
            packed.data = reinterpret_cast<char*>(buffer);
            XPutImage(display, window, gc, &packed, 0, 0, r.x, r.y, unsigned(r.w), unsigned(r.h));
            buffer += size_t(r.w) * size_t(r.h);
        }
        XFlush(display);
    }
#if HAVE_X11_XCB
    // The requests are written while we hold the socket (xcb hands it over,
    // and takes it back for Xlib, whose requests so far go out first), then
    // counted in xcb's sequence. Whatever the socket does not take at once
    // goes through xcb, which waits for room while it reads what the server
    // sends; a broken connection goes on to Xlib's flush, which reports it.
    void send_requests(uint32_t* buffer, const std::vector<SDL_Rect>& rects) {
        uint8_t* at = reinterpret_cast<uint8_t*>(buffer);
        for (const SDL_Rect& r : rects) {
            const uint32_t pixel_words = uint32_t(r.w) * uint32_t(r.h);
            xcb_put_image_request_t head = {};
            head.major_opcode = XCB_PUT_IMAGE;
            head.format = XCB_IMAGE_FORMAT_Z_PIXMAP;
            head.length = uint16_t(sizeof head / 4 + pixel_words);
            head.drawable = xcb_drawable_t(window);
            head.gc = xcb_gc;
            head.width = uint16_t(r.w);
            head.height = uint16_t(r.h);
            head.dst_x = int16_t(r.x);
            head.dst_y = int16_t(r.y);
            head.depth = uint8_t(depth);
            memcpy(at, &head, sizeof head);
            at += sizeof head + 4 * size_t(pixel_words);
        }
        if (requests_since_reply >= REQUESTS_BETWEEN_REPLIES) {
            xcb_discard_reply(xcb, xcb_get_input_focus(xcb).sequence);
            requests_since_reply = 0;
        }
        uint64_t sent;
        if (!xcb_take_socket(xcb, socket_wanted_back, nullptr, 0, &sent)) {
            XFlush(display);
            return;
        }
        const size_t bytes = size_t(at - reinterpret_cast<uint8_t*>(buffer));
        ssize_t n;
        do n = ::send(xcb_get_file_descriptor(xcb), buffer, bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        const size_t done = n > 0 ? size_t(n) : 0;
        iovec rest = {reinterpret_cast<uint8_t*>(buffer) + done, bytes - done};
        if (!xcb_writev(xcb, &rest, done < bytes ? 1 : 0, rects.size())) XFlush(display);
        requests_since_reply += rects.size();
    }
    // Nothing of ours waits to be written when xcb wants the socket back.
    static void socket_wanted_back(void*) {}
#endif
    void flush() { XFlush(display); }
#else
    bool wrap(SDL_Surface*) { return false; }
    void put(const SDL_Rect&) {}
    size_t header_words() const { return 0; }
    int band_rows(int) const { return INT_MAX; }
    void send_packed(uint32_t*, const std::vector<SDL_Rect>&) {}
    void flush() {}
#endif
};

namespace {

#if HAVE_X11_XCB
// The packed runs' way through xcb, when the server takes our pixels as they
// are: 32 bits each, rows padded to 32 bits, in this machine's byte order.
// Otherwise the runs stay with Xlib, which converts.
void open_xcb_runs(Picture::X11Path& x) {
    xcb_connection_t* c = XGetXCBConnection(x.display);
    if (!c || xcb_connection_has_error(c)) return;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const uint8_t order =
        SDL_BYTEORDER == SDL_LIL_ENDIAN ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != order) return;
    bool fits = false;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem;
         xcb_format_next(&f))
        if (f.data->depth == x.depth)
            fits = f.data->bits_per_pixel == 32 && 32 % f.data->scanline_pad == 0;
    if (!fits) return;
    // A request's length counts 4-byte words, in 16 bits without big requests.
    const uint32_t words = setup->maximum_request_length;
    const uint32_t head = sizeof(xcb_put_image_request_t) / 4;
    if (words < 64 + head) return;
    x.xcb_gc = xcb_generate_id(c);
    xcb_create_gc(c, x.xcb_gc, xcb_drawable_t(x.window), 0, nullptr);
    x.xcb = c;
    x.pixel_words_max = words - head;
}
#endif

// The straight path, when the window is on X11 in 24-bit colour (its pixels
// are then those of SDL's own surface).
std::unique_ptr<Picture::X11Path> open_x11_path(SDL_Window* w) {
#if HAVE_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    XWindowAttributes a;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a)) return nullptr;
    const Visual* v = a.visual;
    if ((a.depth != 24 && a.depth != 32) || (v->c_class != TrueColor && v->c_class != DirectColor) || v->red_mask != 0xFF0000 ||
        v->green_mask != 0xFF00 || v->blue_mask != 0xFF)
        return nullptr;
    std::unique_ptr<Picture::X11Path> x(new Picture::X11Path);
    x->display = info.info.x11.display;
    x->window = info.info.x11.window;
    x->visual = a.visual;
    x->depth = a.depth;
    x->gc = XCreateGC(x->display, x->window, 0, nullptr);
    if (!x->gc) return nullptr;
#if HAVE_X11_XCB
    open_xcb_runs(*x);
#endif
    return x;
#else
    (void)w;
    return nullptr;
#endif
}

}  // namespace

Picture::Picture(SDL_Window* window, PictureShape shape) : window_(window), shape_(shape) {}

Picture::~Picture() {
    x11_.reset();
    drop_shadow();
}

void Picture::drop_shadow() {
    if (shadow_) SDL_FreeSurface(shadow_);
    shadow_ = nullptr;
    shadow_pixels_.reset();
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
    if (!x11_tried_) {
        x11_tried_ = true;
        x11_ = open_x11_path(window_);
    }
    if (s->format->BytesPerPixel != 4 || x11_) {
        const int pitch = 4 * s->w;
        shadow_pixels_.reset(new HugeBlock(size_t(pitch) * size_t(s->h)));
        shadow_ = SDL_CreateRGBSurfaceWithFormatFrom(shadow_pixels_->data(), s->w, s->h, 32,
                                                     pitch, SDL_PIXELFORMAT_XRGB8888);
        if (!shadow_) {
            *error = SDL_GetError();
            drop_shadow();
            return false;
        }
        if (x11_ && !x11_->wrap(shadow_)) x11_.reset();  // SDL's way then
    }

    fit(s->w, s->h);
    // Each picture pixel takes the source pixel under its centre.
    src_x_.resize(dst_w_);
    for (int x = 0; x < dst_w_; ++x) src_x_[x] = int((int64_t(2 * x + 1) * SCREEN_W) / (2 * dst_w_));
    first_col_.assign(SCREEN_W + 1, dst_w_);
    for (int x = dst_w_ - 1; x >= 0; --x) first_col_[src_x_[x]] = x;
    for (int sx = SCREEN_W - 1; sx >= 0; --sx)
        if (first_col_[sx] > first_col_[sx + 1]) first_col_[sx] = first_col_[sx + 1];
    src_y_.resize(dst_h_);
    for (int y = 0; y < dst_h_; ++y) src_y_[y] = int((int64_t(2 * y + 1) * SCREEN_H) / (2 * dst_h_));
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

// On X11 the changed runs go out from a small buffer of their own, each run
// by itself with its pixels (a rectangle around far-apart runs would send all
// that lies between them), packed one after the other: fewer places touched a
// frame than in the shadow surface, which only a whole redraw brings up to
// date then (the window asks for one whenever it lost its contents).
void Picture::send_runs(const uint8_t* frame, const ChangedRows& changed) {
    // The runs in source pixels, each run of changed cells trimmed to the
    // row's first and last changed pixels, each joined to one that it touches in the
    // row above (or this one) when the rectangle around both holds little
    // else: a star's old and new places mostly go out as one request.
    runs_.clear();
    changed.each_row_down([&](int16_t sy) {
        const RowSpan& span = changed[sy];
        span.each_run([&](int cells_a, int cells_b) {
            int a, b;
            span.trim(cells_a, cells_b, &a, &b);
            for (size_t k = runs_.size(), looked = 0; k-- > 0 && looked < RUNS_LOOKED_BACK; ++looked) {
                SourceRect& r = runs_[k];
                if (r.y1 < sy - 1 || a > r.x1 || b < r.x0) continue;
                const int x0 = std::min(r.x0, a), x1 = std::max(r.x1, b);
                const int joined = (x1 - x0) * (sy - r.y0 + 1);
                const int apart = (r.x1 - r.x0) * (r.y1 - r.y0 + 1) + (b - a);
                if (joined > apart + JOIN_SLACK_PIXELS) continue;
                r = {x0, x1, r.y0, sy};
                return;
            }
            runs_.push_back({a, b, sy, sy});
        });
    });
    rects_.clear();
    size_t used = 0;  // of packed_, which only grows: no filling of what is written anyway
    const size_t head = x11_->header_words();
    // A picture 640 wide takes the columns as they are (the 4:3 window at its
    // first size): no look into the column tables, which are out of the cache.
    const bool same_columns = dst_w_ == SCREEN_W;
    for (const SourceRect& r : runs_) {
        const int x0 = same_columns ? r.x0 : first_col_[r.x0];
        const int w = (same_columns ? r.x1 : first_col_[r.x1]) - x0;
        const int y0 = first_row_[r.y0], h = first_row_[r.y1 + 1] - y0;
        if (w <= 0 || h <= 0) continue;
        // A run larger than one request may carry goes out in bands of rows.
        const int band = x11_->band_rows(w);
        for (int top = y0; top < y0 + h; top += band) {
            const int rows = std::min(band, y0 + h - top);
            const size_t at = used, need = at + head + size_t(w) * size_t(rows);
            if (need > packed_.size()) packed_.resize(std::max(need, 2 * packed_.size()));
            used = need;
            uint32_t* out = &packed_[at + head];
            for (int y = top; y < top + rows; ++y) {
                const uint8_t* src = frame + src_y_[y] * SCREEN_W;
                if (same_columns)
                    for (int x = x0; x < x0 + w; ++x) *out++ = colour_[src[x] & 0x3F];
                else
                    for (int x = x0; x < x0 + w; ++x) *out++ = colour_[src[src_x_[x]] & 0x3F];
            }
            rects_.push_back({dst_x_ + x0, dst_y_ + top, w, rows});
        }
    }
    if (rects_.empty())
        x11_->flush();  // Xlib's requests of the frame, if any
    else
        x11_->send_packed(packed_.data(), rects_);
}

// Draws the changed parts of the picture and sends them to the display;
// `whole` draws and sends everything, border included.
void Picture::draw(const uint8_t* frame, const ChangedRows& changed, bool whole) {
    if (x11_ && !whole) {
        send_runs(frame, changed);
        return;
    }
    RowSpan whole_row;
    whole_row.add(0, SCREEN_W);
    SDL_Surface* d = shadow_ ? shadow_ : target_;
    bool locked = SDL_MUSTLOCK(d) && SDL_LockSurface(d) == 0;
    uint8_t* pixels = static_cast<uint8_t*>(d->pixels);
    rects_.clear();
    // The changed source rows from the top; source row sy makes picture rows
    // first_row_[sy] .. first_row_[sy + 1] - 1.
    rows_.clear();
    if (whole) {
        for (int sy = 0; sy < SCREEN_H; ++sy) rows_.push_back(int16_t(sy));
    } else {
        changed.each_row_down([&](int16_t sy) { rows_.push_back(sy); });
    }
    for (int16_t sy : rows_) {
        const RowSpan& span = whole ? whole_row : changed[sy];
        if (span.empty()) continue;
        int x0 = first_col_[span.x0], x1 = first_col_[span.x1];
        if (x0 >= x1) continue;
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
    }
    if (locked) SDL_UnlockSurface(d);
    send(whole);
}

// Sends what draw drew (rects_, or everything) to the display.
void Picture::send(bool whole) {
    if (x11_) {
        if (whole)
            x11_->put({0, 0, shadow_->w, shadow_->h});
        else
            for (const SDL_Rect& r : rects_) x11_->put(r);
        x11_->flush();
        return;
    }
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
