/*
 * Defines the drawing library's shared variables and gives its calls bodies that touch neither
 * display memory nor ports. Callers get constant answers: getmode returns 3, getpixel and trypixel
 * return 0. SCREENPTR starts at A000h:0000, which is page 0, and the zero-filled CHARSET makes
 * each glyph blank.
 */
#include "ega.h"
// Stub: to be written.
REGS regs;
farptr SCREENPTR = {0xA000, 0};
const uint8_t CHARSET[2048] = {0};
int16_t timer, timer2;
void usepage(int16_t) {}
void showpage(int16_t) {}
void clearpage(void) {}
void setpalette(int16_t, int16_t) {}
void setega(char) {}
void resetega(void) {}
int16_t getmode(void) { return 3; }
void setmode(int16_t) {}
void setcolour(uint8_t) {}
void setbitmask(uint8_t) {}
void updatebyte(uint16_t) {}
void plotpixel(int16_t, int16_t) {}
void wait_retrace(void) {}
void drawline(int16_t, int16_t, int16_t, int16_t) {}
void hline(int16_t, int16_t, int16_t) {}
void squarefill(int16_t, int16_t, int16_t, int16_t) {}
uint8_t getpixel(int16_t, int16_t) { return 0; }
int16_t trypixel(int16_t, int16_t, uint8_t) { return 0; }
void gputchar(int16_t, int16_t, uint8_t) {}
void text(int16_t, int16_t, const char*) {}
void bigchar(uint8_t, int16_t, int16_t) {}
void bigtext(int16_t, int16_t, const char*) {}
void appear(int16_t) {}
void block_appear(int16_t, int16_t) {}
void waitabit(void) {}
