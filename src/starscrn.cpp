// The star field: 64 stars flying out of the centre of the screen, drawn only
// on black pixels so that they pass behind the text of the screen.
#include "starscrn.h"

#include "ega.h"

star stars[STAR_COUNT];
uint32_t star_seed = 1;

// The table cursor that every pass walks with.
static star* ptr;

// One draw of the generator: 0..32767.
static int16_t random_draw(void) {
    star_seed = star_seed * 22695477UL + 1UL;
    return (int16_t)((star_seed >> 16) & 0x7FFF);
}

static int16_t random_below(int16_t n) { return (int16_t)(random_draw() % n); }

// Only pixels on the screen may be read or plotted.
static int16_t on_screen(const star* s) {
    return s->draw_x >= 0 && s->draw_x <= 639 && s->draw_y >= 0 && s->draw_y <= 349;
}

void init_screen(void) {
    for (ptr = stars; ptr < stars + STAR_COUNT; ptr++) {
        ptr->x = random_below(1024);
        ptr->y = random_below(1024);
        ptr->z = (int16_t)(random_below(180) + 1);
        ptr->drawn = 0;
    }
    for (int16_t step = 0; step < 32; step++) move_stars();
}

void move_stars(void) {
    for (ptr = stars; ptr < stars + STAR_COUNT; ptr++) {
        // The products keep their low 16 bits: that wrap is what spreads the
        // stars to all four sides of the centre.
        int16_t px = (int16_t)(uint16_t)((uint32_t)(uint16_t)ptr->x * 700UL);
        int16_t py = (int16_t)(uint16_t)((int32_t)ptr->y * -560L);
        ptr->draw_x = (int16_t)(px / ptr->z + 320);
        ptr->draw_y = (int16_t)(py / ptr->z + 175);

        if (ptr->draw_x >= 639 || ptr->draw_x <= 0 || ptr->draw_y >= 349 || ptr->draw_y <= 0)
            ptr->z = 0;
        ptr->z--;
        if (ptr->z <= 0) {
            ptr->x = random_below(1024);
            ptr->y = random_below(1024);
            ptr->z = 180;
        }
    }
}

void draw_stars(void) {
    for (ptr = stars; ptr < stars + STAR_COUNT; ptr++) {
        if (!on_screen(ptr) || getpixel(ptr->draw_x, ptr->draw_y) != 0) {
            ptr->drawn = 0;
            continue;
        }
        if (ptr->z < 50)
            setcolour(15);
        else if (ptr->z < 130)
            setcolour(7);
        else
            setcolour(8);
        plotpixel(ptr->draw_x, ptr->draw_y);
        ptr->drawn = 1;
    }
}

void delete_stars(void) {
    setcolour(0);
    for (ptr = stars; ptr < stars + STAR_COUNT; ptr++)
        if (ptr->drawn == 1) plotpixel(ptr->draw_x, ptr->draw_y);
}
