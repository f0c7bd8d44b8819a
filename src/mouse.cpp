#include "mouse.h"
// Stub: to be written.
int16_t mouseok;
int16_t startmouse(void) { return 0; }
void showmouse(void) {}
void hidemouse(void) {}
int16_t readmouse(int16_t*, int16_t*) { return 0; }
void putmouse(int16_t, int16_t) {}
void mousewindow(int16_t, int16_t, int16_t, int16_t) {}
void setmickeys(int16_t, int16_t) {}
