// mkicon: cuts the program's icon out of a snapshot of its title screen.
//
//   mkicon SNAPSHOT.png X Y W H SIZE OUT.png
//   mkicon SNAPSHOT.png X Y W H SIZE,SIZE,... OUT.ico
//
// The rectangle of W x H pixels at (X, Y) becomes a square of SIZE x SIZE: a
// PNG file, or one image of each size in a Windows icon file. The icon's
// images are PNGs too, which Windows reads in icons since Vista.
// The screen's pixels are taller than wide (640 x 350 shown at 4:3), so a
// rectangle about 1.37 times as wide as high looks square on the screen. Each
// icon pixel averages the snapshot's pixels under it, weighted by how much of
// each it covers, which serves enlarging and shrinking alike.
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
    fprintf(stderr, "mkicon: %s\n", what.c_str());
    exit(1);
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // 4 bytes a pixel, row after row
};

Picture read_png(const char* path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        fail(std::string("cannot read ") + path + ": " + image.message);
    image.format = PNG_FORMAT_RGBA;
    Picture p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr))
        fail(std::string("cannot decode ") + path + ": " + image.message);
    return p;
}

void write_png(const char* path, const Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.width);
    image.height = static_cast<png_uint_32>(p.height);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path, 0, p.rgba.data(), 0, nullptr))
        fail(std::string("cannot write ") + path + ": " + image.message);
}

// The picture as a PNG in memory.
std::vector<unsigned char> png_bytes(const Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.width);
    image.height = static_cast<png_uint_32>(p.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, p.rgba.data(), 0, nullptr))
        fail(std::string("cannot encode a PNG: ") + image.message);
    std::vector<unsigned char> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, p.rgba.data(), 0, nullptr))
        fail(std::string("cannot encode a PNG: ") + image.message);
    bytes.resize(size);
    return bytes;
}

void put16(std::vector<unsigned char>* out, unsigned v) {
    out->push_back(static_cast<unsigned char>(v));
    out->push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>* out, size_t v) {
    put16(out, static_cast<unsigned>(v & 0xFFFF));
    put16(out, static_cast<unsigned>(v >> 16));
}

// An icon file: its header, one 16-byte entry for each image (a width and a
// height of 256 are written as 0), then the images.
void write_ico(const char* path, const std::vector<Picture>& pictures) {
    std::vector<std::vector<unsigned char>> images;
    for (const Picture& p : pictures) images.push_back(png_bytes(p));
    std::vector<unsigned char> file;
    put16(&file, 0);
    put16(&file, 1);  // an icon, not a cursor
    put16(&file, static_cast<unsigned>(images.size()));
    size_t offset = 6 + 16 * images.size();
    for (size_t i = 0; i < images.size(); ++i) {
        file.push_back(static_cast<unsigned char>(pictures[i].width & 0xFF));
        file.push_back(static_cast<unsigned char>(pictures[i].height & 0xFF));
        file.push_back(0);  // no palette
        file.push_back(0);
        put16(&file, 1);   // planes
        put16(&file, 32);  // bits a pixel
        put32(&file, images[i].size());
        put32(&file, offset);
        offset += images[i].size();
    }
    for (const std::vector<unsigned char>& image : images)
        file.insert(file.end(), image.begin(), image.end());
    FILE* f = fopen(path, "wb");
    bool ok = f && fwrite(file.data(), 1, file.size(), f) == file.size();
    if (f && fclose(f) != 0) ok = false;
    if (!ok) {
        remove(path);
        fail(std::string("cannot write ") + path + ".");
    }
}

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// How much of the source interval [from, from + 1) lies in [lo, hi).
double overlap(int from, double lo, double hi) {
    double a = from > lo ? from : lo, b = from + 1 < hi ? from + 1 : hi;
    return b > a ? b - a : 0;
}

Picture cut(const Picture& in, int x, int y, int w, int h, int size) {
    Picture out;
    out.width = out.height = size;
    out.rgba.resize(static_cast<size_t>(size) * size * 4);
    const double sx = static_cast<double>(w) / size, sy = static_cast<double>(h) / size;
    for (int oy = 0; oy < size; ++oy)
        for (int ox = 0; ox < size; ++ox) {
            // The last column and row end exactly at the rectangle's edge.
            const double x0 = x + ox * sx, x1 = ox + 1 == size ? x + w : x0 + sx;
            const double y0 = y + oy * sy, y1 = oy + 1 == size ? y + h : y0 + sy;
            double sum[4] = {0, 0, 0, 0}, weight = 0;
            for (int iy = static_cast<int>(y0); iy < y1; ++iy)
                for (int ix = static_cast<int>(x0); ix < x1; ++ix) {
                    double wgt = overlap(ix, x0, x1) * overlap(iy, y0, y1);
                    const unsigned char* px =
                        &in.rgba[(static_cast<size_t>(iy) * in.width + ix) * 4];
                    for (int c = 0; c < 4; ++c) sum[c] += wgt * px[c];
                    weight += wgt;
                }
            unsigned char* o = &out.rgba[(static_cast<size_t>(oy) * size + ox) * 4];
            for (int c = 0; c < 4; ++c) o[c] = static_cast<unsigned char>(sum[c] / weight + 0.5);
        }
    return out;
}

int number(const char* text, const char* what) {
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (*text == 0 || *end != 0 || v < 0 || v > 100000)
        fail(std::string(what) + " must be a whole number, not \"" + text + "\".");
    return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8)
        fail("usage: mkicon SNAPSHOT.png X Y W H SIZE OUT.png, or ... SIZE,SIZE,... OUT.ico");
    Picture in = read_png(argv[1]);
    int x = number(argv[2], "X"), y = number(argv[3], "Y");
    int w = number(argv[4], "W"), h = number(argv[5], "H");
    const bool ico = ends_with(argv[7], ".ico");
    std::vector<int> sizes;
    std::string list = argv[6];
    for (size_t at = 0; at <= list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        sizes.push_back(number(list.substr(at, comma - at).c_str(), "SIZE"));
        at = comma + 1;
    }
    if (w == 0 || h == 0) fail("W and H must be at least 1.");
    for (int size : sizes) {
        if (size == 0) fail("SIZE must be at least 1.");
        if (ico && size > 256)
            fail("an icon's images are at most 256 pixels, not " + std::to_string(size) + ".");
    }
    if (!ico && sizes.size() != 1) fail("a PNG holds one size; name an .ico file for several.");
    if (x + w > in.width || y + h > in.height)
        fail("the rectangle " + std::to_string(w) + "x" + std::to_string(h) + " at (" +
             std::to_string(x) + ", " + std::to_string(y) + ") reaches past the snapshot's " +
             std::to_string(in.width) + "x" + std::to_string(in.height) + " pixels.");
    if (!ico) {
        write_png(argv[7], cut(in, x, y, w, h, sizes[0]));
        return 0;
    }
    std::vector<Picture> pictures;
    for (int size : sizes) pictures.push_back(cut(in, x, y, w, h, size));
    write_ico(argv[7], pictures);
    return 0;
}
