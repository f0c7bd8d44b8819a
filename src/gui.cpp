#include "gui.h"
// Stub: to be written.
const but buttons[4] = {};
void draw_button(const but*, int16_t) {}
int16_t detect_button(const but*, int16_t, int16_t, int16_t) { return 0; }
void click(void) {}
void press_button(const but*) {}
void infobox(int16_t, int16_t, int16_t, int16_t, const char*) {}
void draw_cursor(int16_t, int16_t) {}
char get_drive_letter(void) { return 'C'; }
void get_path(char*) {}
int16_t user_interface(char*, char*) { return 5; }
void center_text(int16_t, const char*) {}
void intro_screen(void) {}
void outro_screen(int16_t) {}
