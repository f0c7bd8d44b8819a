#include "reference_pictures.h"

#include "display.h"
#include "ega_probe.h"
#include "png_file.h"

namespace {

bool load_picture(const std::string& path, Picture* pic, std::string* error) {
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!support::read_png_rgb(path, &rgb, &w, &h, error)) return false;
    if (w != host::SCREEN_W || h != host::SCREEN_H) {
        *error = path + " is not 640 x 350";
        return false;
    }
    pic->cells.assign(host::SCREEN_H * host::SCREEN_W / 8, 0);
    for (int i = 0; i < w * h; ++i) {
        const uint32_t c = uint32_t(rgb[3 * i]) << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
        int index = 0;
        while (index < 16 && host::ega_colour_rgb(host::EGA_DEFAULT_PALETTE[index]) != c) ++index;
        if (index == 16) {
            *error = path + " has a colour outside the default palette";
            return false;
        }
        for (int p = 0; p < 4; ++p)
            if (index >> p & 1) pic->cells[i / 8] |= uint32_t(0x80 >> (i % 8)) << (8 * p);
    }
    return true;
}

}  // namespace

void show(const Picture& pic) {
    for (size_t off = 0; off < pic.cells.size(); ++off)
        for (int p = 0; p < 4; ++p)
            host::ega_probe().set_plane_byte(p, uint16_t(off), uint8_t(pic.cells[off] >> (8 * p)));
}

bool load_reference_pictures(std::vector<Picture>* pictures, std::string* error) {
    for (const char* name :
         {"title", "dialog_found", "progress", "success", "dialog_notfound", "failure"}) {
        Picture pic;
        if (!load_picture(std::string(SNAPSHOT_DIR) + "/" + name + ".png", &pic, error))
            return false;
        pictures->push_back(std::move(pic));
    }
    return true;
}
