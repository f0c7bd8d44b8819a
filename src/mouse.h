// Mouse services over the resident driver (interrupt 33h).
#pragma once
#include <stdint.h>

extern int16_t mouseok;  // nonzero once a driver answered the reset

int16_t startmouse(void);
void showmouse(void);
void hidemouse(void);
int16_t readmouse(int16_t* x, int16_t* y);
void putmouse(int16_t x, int16_t y);
void mousewindow(int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax);
void setmickeys(int16_t horiz, int16_t vert);
