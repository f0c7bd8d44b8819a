// The scaled picture into an image of the client area, and from there to the window.
#include "picture.h"

#include "display.h"

namespace host {

GdiPicture::GdiPicture(HWND window, PictureShape shape) : window_(window), scale_(shape) {
    for (int v = 0; v < 64; ++v) colour_[v] = ega_colour_rgb(uint8_t(v));  // 0xRRGGBB, as a DIB
}

// Fits the picture to the client area; *fresh when it did (all must be drawn).
void GdiPicture::prepare(bool* fresh) {
    RECT c;
    GetClientRect(window_, &c);
    int w = c.right > 1 ? int(c.right) : 1, h = c.bottom > 1 ? int(c.bottom) : 1;
    *fresh = !valid_ || w != w_ || h != h_;
    if (!*fresh) return;
    w_ = w;
    h_ = h;
    image_.assign(size_t(w) * size_t(h), 0);  // black around the picture
    scale_.fit(w, h);
    valid_ = true;
}

// Rows r.y .. r.y + r.h - 1 of the image, as a top-down image of their own,
// so that no source row is counted from the bottom.
bool GdiPicture::send(HDC dc, const PictureRect& r) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w_;
    bi.bmiHeader.biHeight = -r.h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return StretchDIBits(dc, r.x, r.y, r.w, r.h, r.x, 0, r.w, r.h, &image_[size_t(r.y) * w_], &bi,
                         DIB_RGB_COLORS, SRCCOPY) != 0;
}

bool GdiPicture::show(const uint8_t* frame, const ChangedRows& changed) {
    bool fresh;
    prepare(&fresh);
    if (!fresh && changed.empty()) return true;  // nothing to draw or send
    scale_.draw(frame, changed, fresh, reinterpret_cast<uint8_t*>(image_.data()), size_t(w_) * 4,
                colour_, &drawn_);
    HDC dc = GetDC(window_);
    if (!dc) return false;
    bool sent = true;
    if (fresh)
        sent = send(dc, {0, 0, w_, h_});
    else
        for (const PictureRect& r : drawn_) sent = send(dc, r) && sent;
    ReleaseDC(window_, dc);
    return sent;
}

void GdiPicture::paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    if (dc && valid_) {
        // Whole rows of the part to paint, within the image.
        int top = ps.rcPaint.top < 0 ? 0 : int(ps.rcPaint.top);
        int bottom = ps.rcPaint.bottom > h_ ? h_ : int(ps.rcPaint.bottom);
        if (bottom > top) send(dc, {0, top, w_, bottom - top});
    }
    EndPaint(window_, &ps);
}

void GdiPicture::to_picture(int cx, int cy, int* px, int* py) {
    if (!valid_) {
        bool fresh;
        prepare(&fresh);
        valid_ = false;  // the next show still draws everything
    }
    scale_.to_picture(cx, cy, px, py);
}

}  // namespace host
