// The installer's user interface: title and result screens, widgets, the drive
// and path editors and the installer dialog.
#pragma once
#include <stdint.h>

struct but {
    int16_t x, y, x1, y1;
    char text[8];
};

extern const but buttons[4];

// Widgets.
void draw_button(const but* b, int16_t inout);
int16_t detect_button(const but* b, int16_t mb, int16_t mx, int16_t my);
void click(void);
void press_button(const but* b);
void infobox(int16_t x, int16_t y, int16_t x2, int16_t y2, const char* txt);
void draw_cursor(int16_t x, int16_t y);

// Editors.
char get_drive_letter(void);
void get_path(char* p);

// Dialog.
int16_t user_interface(char* drive, char* path);

// Title and result screens.
void center_text(int16_t y, const char* ptr);
void intro_screen(void);
// t: the result code (RESULT_* of install.h) that selects the screen's text.
void outro_screen(int16_t t);
