// EGA graphics library for mode 10h: display control, the drawing-colour
// protocol of the graphics controller, lines and areas, bitmap text and reveal
// transitions. The drawing colour lives in the Set/Reset register; every
// drawing operation relies on the drawing state that setega(0) sets up
// (write mode 0, replace, Enable Set/Reset 0x0F, all planes enabled).
#include "ega.h"

#include "clock.h"
#include "speaker.h"

REGS regs;
farptr SCREENPTR = {0xA000, 0};
int16_t timer, timer2;

// Adapter ports and graphics controller registers.
static const uint16_t ATTR_PORT = 0x3C0;
static const uint16_t GC_INDEX = 0x3CE;
static const uint16_t GC_DATA = 0x3CF;
static const uint16_t STATUS_PORT = 0x3DA;

static const uint8_t GC_SET_RESET = 0;
static const uint8_t GC_ENABLE_SET_RESET = 1;
static const uint8_t GC_COLOR_COMPARE = 2;
static const uint8_t GC_DATA_ROTATE = 3;
static const uint8_t GC_READ_MAP = 4;
static const uint8_t GC_MODE = 5;
static const uint8_t GC_COLOR_DONT_CARE = 7;
static const uint8_t GC_BIT_MASK = 8;

static const uint16_t BYTES_PER_LINE = 80;

static void gcwrite(uint8_t index, uint8_t value) {
    port_out(GC_INDEX, index);
    port_out(GC_DATA, value);
}

// Offset of the byte that holds pixel (x, y) within a page.
static uint16_t pixel_offset(int16_t x, int16_t y) {
    return (uint16_t)((uint16_t)y * BYTES_PER_LINE + (uint16_t)(x >> 3));
}

// ---- Display control ----------------------------------------------------------

void usepage(int16_t page) {
    SCREENPTR.seg = page != 0 ? 0xA800 : 0xA000;
    SCREENPTR.off = 0;
}

void showpage(int16_t page) {
    regs.h.ah = 0x05;
    regs.h.al = (uint8_t)page;
    int10(&regs);
}

// Fills the drawing page with the drawing colour: with Enable Set/Reset on all
// planes the data written is ignored, and with the Bit Mask at 0xFF no latch
// content is needed, so whole words go out without a read.
void clearpage(void) {
    farptr p = SCREENPTR;
    gcwrite(GC_DATA_ROTATE, 0);
    gcwrite(GC_BIT_MASK, 0xFF);
    for (uint16_t i = 0; i < 1750; ++i) {
        for (uint8_t j = 0; j < 8; ++j) {
            vmem_writew(p.seg, p.off, 0);
            p.off = (uint16_t)(p.off + 2);
        }
    }
}

void setpalette(int16_t regno, int16_t colour) {
    port_in(STATUS_PORT);  // attribute controller to address
    port_out(ATTR_PORT, (uint8_t)regno);
    port_out(ATTR_PORT, (uint8_t)colour);
    port_out(ATTR_PORT, 0x20);  // palette back to the display
}

void setega(char egamode) {
    gcwrite(GC_MODE, (uint8_t)egamode);
    gcwrite(GC_DATA_ROTATE, 0);
    if (egamode == 0) {
        gcwrite(GC_SET_RESET, 7);
        gcwrite(GC_ENABLE_SET_RESET, 0x0F);
    }
}

void resetega(void) {
    gcwrite(GC_MODE, 0);
    gcwrite(GC_SET_RESET, 0);
    gcwrite(GC_ENABLE_SET_RESET, 0);
    gcwrite(GC_DATA_ROTATE, 0);
    gcwrite(GC_BIT_MASK, 0xFF);
}

int16_t getmode(void) {
    regs.h.ah = 0x0F;
    int10(&regs);
    return regs.h.al;
}

void setmode(int16_t mode) {
    regs.h.al = (uint8_t)mode;
    regs.h.ah = 0x00;
    int10(&regs);
}

// ---- The shared drawing steps ---------------------------------------------------

void setcolour(uint8_t colour) { gcwrite(GC_SET_RESET, colour); }

void setbitmask(uint8_t mask) { gcwrite(GC_BIT_MASK, mask); }

// The read loads the latches; the write then puts the drawing colour into the
// masked bits and the latched bits everywhere else.
void updatebyte(uint16_t offset) {
    uint16_t off = (uint16_t)(SCREENPTR.off + offset);
    uint8_t v = vmem_read(SCREENPTR.seg, off);
    vmem_write(SCREENPTR.seg, off, v);
}

void plotpixel(int16_t x, int16_t y) {
    setbitmask((uint8_t)(0x80 >> (x & 7)));
    updatebyte(pixel_offset(x, y));
}

// Returns at once when the retrace is already on.
void wait_retrace(void) {
    while (!(port_in(STATUS_PORT) & 0x08)) {
    }
}

// ---- Lines and areas --------------------------------------------------------------

// Integer line walk; the minor coordinate steps when the control value is 0,
// so a line and its reverse may differ in their middle pixels.
void drawline(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    int16_t xstep = (int16_t)(x2 > x1 ? x2 - x1 : x1 - x2);
    int16_t incx = x2 > x1 ? 1 : -1;
    int16_t ystep = (int16_t)(y2 > y1 ? y2 - y1 : y1 - y2);
    int16_t incy = y2 > y1 ? 1 : -1;
    int16_t x = x1, y = y1;

    plotpixel(x, y);
    if (xstep > ystep) {
        int16_t inc = (int16_t)(2 * ystep);
        int16_t dec = (int16_t)(2 * (xstep - ystep));
        int16_t control = (int16_t)(inc - xstep);
        for (int16_t i = 0; i < xstep; ++i) {
            x = (int16_t)(x + incx);
            if (control < 0) {
                control = (int16_t)(control + inc);
            } else {
                control = (int16_t)(control - dec);
                y = (int16_t)(y + incy);
            }
            plotpixel(x, y);
        }
    } else {
        int16_t inc = (int16_t)(2 * xstep);
        int16_t dec = (int16_t)(2 * (ystep - xstep));
        int16_t control = (int16_t)(inc - ystep);
        for (int16_t i = 0; i < ystep; ++i) {
            y = (int16_t)(y + incy);
            if (control < 0) {
                control = (int16_t)(control + inc);
            } else {
                control = (int16_t)(control - dec);
                x = (int16_t)(x + incx);
            }
            plotpixel(x, y);
        }
    }
}

// The pixels from x to the right end of its byte, and from the left end of
// x's byte up to x.
static uint8_t left_edge_mask(int16_t x) { return (uint8_t)(0xFF >> (x & 7)); }
static uint8_t right_edge_mask(int16_t x) { return (uint8_t)((0xFF << (7 - (x & 7))) & 0xFF); }

void hline(int16_t x1, int16_t x2, int16_t y) {
    if (x1 > x2) {
        int16_t swap = x1;
        x1 = x2;
        x2 = swap;
    }
    int16_t firstbyte = (int16_t)(x1 >> 3), lastbyte = (int16_t)(x2 >> 3);
    uint16_t ptr = (uint16_t)((uint16_t)y * BYTES_PER_LINE + (uint16_t)firstbyte);
    uint8_t mask1 = left_edge_mask(x1), mask2 = right_edge_mask(x2);

    if (firstbyte == lastbyte) {
        setbitmask((uint8_t)(mask1 & mask2));
        updatebyte(ptr);
        return;
    }
    setbitmask(mask1);
    updatebyte(ptr);
    setbitmask(0xFF);
    for (int16_t i = (int16_t)(firstbyte + 1); i < lastbyte; ++i) {
        ptr = (uint16_t)(ptr + 1);
        updatebyte(ptr);
    }
    setbitmask(mask2);
    updatebyte((uint16_t)(ptr + 1));
}

// Column by column, so that a rectangle needs only three bit masks.
void squarefill(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (y1 > y2) {
        int16_t swap = y1;
        y1 = y2;
        y2 = swap;
    }
    if (x1 > x2) {
        int16_t swap = x1;
        x1 = x2;
        x2 = swap;
    }
    int16_t firstbyte = (int16_t)(x1 >> 3), lastbyte = (int16_t)(x2 >> 3);
    int16_t temp = (int16_t)(lastbyte - firstbyte - 1);
    uint8_t mask1 = left_edge_mask(x1), mask2 = right_edge_mask(x2);
    int16_t rows = (int16_t)(y2 - y1 + 1);
    uint16_t init = (uint16_t)((uint16_t)y1 * BYTES_PER_LINE + (uint16_t)firstbyte);

    if (firstbyte == lastbyte) {
        setbitmask((uint8_t)(mask1 & mask2));
        uint16_t ptr = init;
        for (int16_t r = 0; r < rows; ++r, ptr = (uint16_t)(ptr + BYTES_PER_LINE)) updatebyte(ptr);
        return;
    }

    setbitmask(mask1);
    uint16_t ptr = init;
    for (int16_t r = 0; r < rows; ++r, ptr = (uint16_t)(ptr + BYTES_PER_LINE)) updatebyte(ptr);

    setbitmask(0xFF);
    ptr = init;
    for (int16_t r = 0; r < rows; ++r, ptr = (uint16_t)(ptr + BYTES_PER_LINE)) {
        for (int16_t i = 1; i <= temp; ++i) updatebyte((uint16_t)(ptr + (uint16_t)i));
    }

    ptr = (uint16_t)(init + (uint16_t)(temp + 1));
    for (int16_t r = 0; r < rows; ++r, ptr = (uint16_t)(ptr + BYTES_PER_LINE)) {
        setbitmask(mask2);
        updatebyte(ptr);
    }
}

uint8_t getpixel(int16_t x, int16_t y) {
    uint8_t mask = (uint8_t)(0x80 >> (x & 7));
    uint16_t off = (uint16_t)(SCREENPTR.off + pixel_offset(x, y));
    uint8_t colour = 0;
    for (int8_t plane = 3; plane >= 0; --plane) {
        colour = (uint8_t)(colour * 2);
        gcwrite(GC_READ_MAP, (uint8_t)plane);
        if (vmem_read(SCREENPTR.seg, off) & mask) colour = (uint8_t)(colour + 1);
    }
    gcwrite(GC_READ_MAP, 0);
    return colour;
}

// Read mode 1 compares all four planes with the colour at once; the result is
// the pixel's own bit, not 1.
int16_t trypixel(int16_t x, int16_t y, uint8_t colour) {
    uint8_t mask = (uint8_t)(0x80 >> (x & 7));
    uint16_t off = (uint16_t)(SCREENPTR.off + pixel_offset(x, y));
    gcwrite(GC_MODE, 8);
    gcwrite(GC_COLOR_COMPARE, colour);
    gcwrite(GC_COLOR_DONT_CARE, 0x0F);
    int16_t yes = (int16_t)(vmem_read(SCREENPTR.seg, off) & mask);
    gcwrite(GC_MODE, 0);
    gcwrite(GC_COLOR_COMPARE, 0);
    return yes;
}

// ---- Bitmap text ------------------------------------------------------------------

void gputchar(int16_t x, int16_t y, uint8_t ch) {
    const uint8_t* glyph = &CHARSET[(uint16_t)ch * 8];
    for (int16_t r = 0; r < 8; ++r) {
        for (int16_t c = 0; c < 8; ++c) {
            if (glyph[r] & (0x80 >> c)) plotpixel((int16_t)(x + c), (int16_t)(y + r));
        }
    }
}

void text(int16_t x, int16_t y, const char* ptr) {
    while (*ptr != 0) {
        gputchar(x, y, (uint8_t)*ptr);
        ++ptr;
        x = (int16_t)(x + 8);
    }
}

// Each set bit becomes a 2x2 block; where it touches a set bit of the row above
// or below only at a corner, one more pixel joins the two blocks.
void bigchar(uint8_t ch, int16_t column, int16_t row) {
    bigglyph(&CHARSET[(uint16_t)ch * 8], column, row);
}

void bigglyph(const uint8_t* glyph, int16_t column, int16_t row) {
    for (int16_t r = 0; r < 8; ++r) {
        uint8_t rowpattern = glyph[r];
        for (int16_t c = 0; c < 8; ++c) {
            uint8_t mask = (uint8_t)(0x80 >> c);
            uint8_t maskl = (uint8_t)((mask << 1) & 0xFF);
            uint8_t maskr = (uint8_t)(mask >> 1);
            int16_t X = (int16_t)(column + 2 * c);
            int16_t Y = (int16_t)(row + 2 * r);
            if (!(rowpattern & mask)) continue;

            plotpixel(X, Y);
            plotpixel((int16_t)(X + 1), Y);
            plotpixel(X, (int16_t)(Y + 1));
            plotpixel((int16_t)(X + 1), (int16_t)(Y + 1));

            if (r > 0 && !(glyph[r - 1] & mask)) {
                if (glyph[r - 1] & maskl) plotpixel(X, (int16_t)(Y - 1));
                if (glyph[r - 1] & maskr) plotpixel((int16_t)(X + 1), (int16_t)(Y - 1));
            }
            if (r < 7 && !(glyph[r + 1] & mask)) {
                if (glyph[r + 1] & maskl) plotpixel(X, (int16_t)(Y + 2));
                if (glyph[r + 1] & maskr) plotpixel((int16_t)(X + 1), (int16_t)(Y + 2));
            }
        }
    }
}

void bigtext(int16_t x, int16_t y, const char* ptr) {
    while (*ptr != 0) {
        bigchar((uint8_t)*ptr, x, y);
        ++ptr;
        x = (int16_t)(x + 16);
    }
}

// ---- Reveal transitions -------------------------------------------------------------

// Waits until the tick count has moved on from where the previous wait ended.
void waitabit(void) {
    while ((int16_t)(uint16_t)((uint16_t)timer - (uint16_t)timer2) < 1) {
        timer = (int16_t)(uint16_t)clock_ticks();
    }
    timer2 = timer;
}

void block_appear(int16_t x, int16_t y) {
    wait_retrace();
    // loop: the cell column; loop2: the cell row.
    for (int16_t loop = 0; loop < 160; ++loop) {
        for (int16_t loop2 = 0; loop2 < 88; ++loop2) {
            int16_t py = (int16_t)(4 * loop2 + y);
            if (py <= 349) plotpixel((int16_t)(4 * loop + x), py);
        }
    }
}

// The cells of the 4x4 dither, a clockwise spiral, outer ring first.
static const int8_t DITHER_ORDER[16][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2},
                                           {3, 3}, {2, 3}, {1, 3}, {0, 3}, {0, 2}, {0, 1},
                                           {1, 1}, {2, 1}, {2, 2}, {1, 2}};

static void radial_sweep(void) {
    for (int16_t loop = 0; loop <= 638; ++loop) {
        drawline(320, 175, loop, 0);
        if (loop % 16 == 0) waitabit();
    }
    for (int16_t loop = 0; loop <= 348; ++loop) {
        drawline(320, 175, 639, loop);
        if (loop % 16 == 0) waitabit();
    }
    for (int16_t loop = 0; loop <= 638; ++loop) {
        drawline(320, 175, (int16_t)(639 - loop), 349);
        if (loop % 16 == 0) waitabit();
    }
    for (int16_t loop = 0; loop <= 348; ++loop) {
        drawline(320, 175, 0, (int16_t)(349 - loop));
        if (loop % 16 == 0) waitabit();
    }
}

static void crossing_lines(void) {
    for (int16_t loop = 0; loop <= 348; ++loop) {
        if (loop % 2 == 0) {
            int16_t h = (int16_t)(loop / 2);
            drawline(0, h, 639, (int16_t)(349 - h));
            drawline(0, (int16_t)(349 - h), 639, h);
        }
        drawline(loop, 0, (int16_t)(639 - loop), 349);
        drawline(loop, 349, (int16_t)(639 - loop), 0);
        if (loop % 2 != 0) wait_retrace();
    }
}

static void interleaved_curtain(void) {
    for (int16_t loop = 0; loop <= 639; ++loop) {
        if (loop % 2 == 0) {
            drawline(loop, 0, loop, 349);
            drawline((int16_t)(639 - loop), 0, (int16_t)(639 - loop), 349);
        }
        if (loop % 8 == 0) waitabit();
    }
}

static void diagonal_wipe(void) {
    for (int16_t loop = 0; loop <= 349; ++loop) {
        drawline(0, (int16_t)(349 - loop), loop, 349);
        drawline((int16_t)(639 - loop), 0, 639, loop);
        if (loop % 8 == 0) waitabit();
    }
    for (int16_t loop = 0; loop <= 60; ++loop) {
        drawline(loop, 0, (int16_t)(loop + 349), 349);
        drawline((int16_t)(290 - loop), 0, (int16_t)(639 - loop), 349);
        if (loop % 8 == 0) waitabit();
    }
}

static void dither(void) {
    for (int16_t i = 0; i < 16; ++i) {
        block_appear(DITHER_ORDER[i][0], DITHER_ORDER[i][1]);
        if (i < 15) delay_ms(20);
    }
}

void appear(int16_t style) {
    timer = (int16_t)(uint16_t)clock_ticks();
    timer2 = timer;
    switch (style) {
        case 0: radial_sweep(); break;
        case 1: crossing_lines(); break;
        case 2: interleaved_curtain(); break;
        case 3: diagonal_wipe(); break;
        case 4: dither(); break;
        default: break;
    }
}
