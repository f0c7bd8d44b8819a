// The arrow: white inside a black outline, so that it shows on every colour.
#include "pointer.h"

#include "display.h"

namespace host {

namespace {

// '#' black outline, 'o' white, '.' transparent.
const char* const ARROW[POINTER_H] = {
    "#..........", "##.........", "#o#........", "#oo#.......", "#ooo#......", "#oooo#.....",
    "#ooooo#....", "#oooooo#...", "#ooooooo#..", "#oooooooo#.", "#ooooo#####", "#oo#oo#....",
    "#o#.#oo#...", "##..#oo#...", "#....#oo#..", ".....#oo#..", "......#oo#.", "......###..",
};

constexpr uint8_t BLACK = 0x00;
constexpr uint8_t WHITE = 0x3F;  // every gun at full

}  // namespace

void draw_pointer(uint8_t* frame, int x, int y) {
    for (int r = 0; r < POINTER_H; ++r) {
        int py = y + r;
        if (py < 0 || py >= SCREEN_H) continue;
        for (int c = 0; c < POINTER_W; ++c) {
            int px = x + c;
            char k = ARROW[r][c];
            if (k == '.' || px < 0 || px >= SCREEN_W) continue;
            frame[py * SCREEN_W + px] = k == '#' ? BLACK : WHITE;
        }
    }
}

}  // namespace host
