#include "starscrn.h"
// Stub: to be written.
star stars[STAR_COUNT];
uint32_t star_seed = 1;
void init_screen(void) {}
void move_stars(void) {}
void draw_stars(void) {}
void delete_stars(void) {}
