// The star field behind the title and result screens.
#pragma once
#include <stdint.h>

#define STAR_COUNT 64

struct star {
    int16_t x, y, z;
    int16_t draw_x, draw_y;
    int16_t drawn;
};

extern star stars[STAR_COUNT];
extern uint32_t star_seed;  // the generator's state; starts at 1

void init_screen(void);
void move_stars(void);
void draw_stars(void);
void delete_stars(void);
