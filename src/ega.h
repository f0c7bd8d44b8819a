// EGA graphics library: display control, the drawing-colour protocol, lines
// and areas, bitmap text and reveal transitions, for mode 10h (640x350, 16 colours).
#pragma once
#include <stdint.h>
#include "regblock.h"
#include "video.h"

// The drawing page: A000h:0000 (page 0) or A800h:0000 (page 1).
extern farptr SCREENPTR;

// 256 glyphs of 8x8 pixels, 8 bytes each, top row first, bit 7 leftmost
// (src/charset.cpp, which tools/genfont.py writes).
extern const uint8_t CHARSET[2048];

// Display control.
void usepage(int16_t page);
void showpage(int16_t page);
void clearpage(void);
void setpalette(int16_t regno, int16_t colour);
void setega(char egamode);
void resetega(void);
int16_t getmode(void);
void setmode(int16_t mode);

// The shared drawing steps.
void setcolour(uint8_t colour);
void setbitmask(uint8_t mask);
void updatebyte(uint16_t offset);
void plotpixel(int16_t x, int16_t y);
void wait_retrace(void);

// Lines and areas.
void drawline(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void hline(int16_t x1, int16_t x2, int16_t y);
void squarefill(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
uint8_t getpixel(int16_t x, int16_t y);
int16_t trypixel(int16_t x, int16_t y, uint8_t colour);

// Bitmap text.
void gputchar(int16_t x, int16_t y, uint8_t ch);
void text(int16_t x, int16_t y, const char* ptr);
void bigchar(uint8_t ch, int16_t column, int16_t row);
// bigchar's enlargement of any eight-row glyph (bigchar passes its CHARSET glyph).
void bigglyph(const uint8_t* glyph, int16_t column, int16_t row);
void bigtext(int16_t x, int16_t y, const char* ptr);

// Reveal transitions.
extern int16_t timer, timer2;
void appear(int16_t style);
void block_appear(int16_t x, int16_t y);
void waitabit(void);
