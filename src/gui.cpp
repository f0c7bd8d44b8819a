// The installer's user interface: widgets, the drive and path editors, the
// installer dialog, and the title and result screens with their star field.
#include "gui.h"

#include <stdio.h>
#include <string.h>

#include "clock.h"
#include "keyboard.h"
#include "speaker.h"
#include "ega.h"
#include "install.h"
#include "mouse.h"
#include "screen_layout.h"
#include "starscrn.h"

#define KEY_BACKSPACE 8
#define KEY_ENTER 13
#define KEY_ESC 27
#define KEY_BACKSLASH 92
#define KEY_DELETE 127

// ---------------------------------------------------------------- widgets

const but buttons[4] = {
    {40, 280, 140, 320, "Install"},
    {500, 280, 600, 320, "Exit"},
    {40, 100, 200, 120, "Drive"},
    {40, 150, 200, 170, "Path"},
};

// Top-left corner of a text of `length` characters centred on a box.
static int16_t centre_x(int16_t left, int16_t right, int16_t length) {
    return (int16_t)(left + ((int16_t)(right - left) / 2 - (int16_t)(4 * length)));
}
static int16_t centre_y(int16_t top, int16_t bottom) {
    return (int16_t)(top + (int16_t)(bottom - top) / 2 - 4);
}

void draw_button(const but* b, int16_t inout) {
    setcolour(7);
    squarefill(b->x, b->y, b->x1, b->y1);

    setcolour(inout ? 8 : 15);
    drawline(b->x1, b->y, b->x1, b->y1);
    drawline(b->x, b->y1, b->x1, b->y1);
    setcolour(inout ? 15 : 8);
    drawline(b->x, b->y, b->x, b->y1);
    drawline(b->x, b->y, b->x1, b->y);

    int16_t length = (int16_t)strlen(b->text);
    if (length == 0) return;
    int16_t tx = centre_x(b->x, b->x1, length);
    int16_t ty = centre_y(b->y, b->y1);

    // The underscore marks the caption's first letter as the button's key.
    setcolour(8);
    text(tx, (int16_t)(ty + 2), "_");
    setcolour(inout ? 15 : 8);
    text(tx, ty, b->text);
    setcolour(inout ? 8 : 15);
    text((int16_t)(tx + 1), (int16_t)(ty + 1), b->text);
}

// Only bit 0 of mb, the left button, counts. The comparisons are strict, so a click exactly on the
// button's edge lines is not a hit.
int16_t detect_button(const but* b, int16_t mb, int16_t mx, int16_t my) {
    return (mb & 1) && b->x < mx && mx < b->x1 && b->y < my && my < b->y1;
}

// Blocks for about 10 ms while three short tones play, and leaves the speaker silent.
void click(void) {
    spk_sound(3000);
    delay_ms(3);
    spk_sound(500);
    delay_ms(5);
    spk_sound(1000);
    delay_ms(2);
    spk_nosound();
}

// Shows the button going down and up again, taking some 60 ms plus the waits for retrace. The
// pointer must be visible on entry: each redraw hides it first, so that it doesn't mix with the
// drawing, and shows it afterwards.
void press_button(const but* b) {
    wait_retrace();
    hidemouse();
    draw_button(b, 0);
    showmouse();
    click();
    delay_ms(50);
    wait_retrace();
    hidemouse();
    draw_button(b, 1);
    showmouse();
}

void infobox(int16_t x, int16_t y, int16_t x2, int16_t y2, const char* txt) {
    setcolour(0);
    squarefill(x, y, x2, y2);
    setcolour(11);
    drawline(x2, y, x2, y2);
    drawline(x, y2, x2, y2);
    setcolour(1);
    drawline(x, y, x, y2);
    drawline(x, y, x2, y);

    int16_t length = (int16_t)strlen(txt);
    if (length == 0) return;
    setcolour(INFOBOX_TEXT_COLOUR);
    text(centre_x(x, x2, length), centre_y(y, y2), txt);
}

void draw_cursor(int16_t x, int16_t y) {
    // Blink phase and the tick count of its last change; shared by both
    // editors, so the blink stays in step from one use to the next.
    static int16_t val = 0;
    static int16_t t1 = 0;
    static const uint8_t colours[8] = {15, 11, 9, 1, 0, 1, 9, 11};

    int16_t t2 = (int16_t)(uint16_t)(clock_ticks() & 0xFFFF);
    if (t2 != t1) {
        val = (int16_t)((val + 1) % 8);
        t1 = t2;
    }
    setcolour(colours[val]);
    wait_retrace();
    text(x, y, "_");
}

// ---------------------------------------------------------------- editors

#define DRIVE_CURSOR_X 508
#define DRIVE_CURSOR_Y 106

// Drops keys typed ahead, then waits for a valid letter. The result is in 'C' to 'Z'; A and B are
// refused like any other key.
char get_drive_letter(void) {
    uint8_t ch = 0;
    while (kb_hit()) kb_read();

    while (ch < 'C' || ch > 'Z') {
        while (!kb_hit()) draw_cursor(DRIVE_CURSOR_X, DRIVE_CURSOR_Y);
        ch = kb_read();
        if (ch == 0) {
            // Left unread, the scan code would come back as a character: F9's is 67, which is 'C'.
            kb_read();  // an extended key's scan code: refused
            ch = 0;
        }
        if (ch >= 'a' && ch <= 'z') ch = (uint8_t)(ch - 32);
        // Esc does not cancel but chooses drive C, which also ends the loop.
        if (ch == KEY_ESC) ch = 'C';
    }
    return (char)ch;
}

// Character i of the path has its own 8-pixel cell: cell 0 starts at 310, cell 34 at 582. The
// cursor sits in the cell after the last character.
static int16_t path_cell_x(int16_t i) { return (int16_t)(PATH_TEXT_X + 8 * i); }

void get_path(char* p) {
    char path[128];
    int16_t numchars = 0;
    int8_t inp = 0;
    int16_t exit = 0;
    int16_t loop;

    setcolour(11);
    text(PATH_LABEL_X, PATH_Y, PATH_LABEL);

    while (exit == 0) {
        draw_cursor(path_cell_x(numchars), PATH_Y);

        if (kb_hit()) {
            inp = (int8_t)kb_read();
            if (inp == 0) {
                kb_read();  // an extended key's scan code: ignored
                inp = 0;
            }
        }
        if (inp >= 'a' && inp <= 'z') inp = (int8_t)(inp - 32);

        // No backslash at the start or next to another one.
        if (inp == KEY_BACKSLASH && (numchars == 0 || path[numchars - 1] == KEY_BACKSLASH)) inp = 0;

        if ((inp >= 48 && inp <= 90) || inp == '~' || inp == KEY_BACKSLASH) {
            if (numchars >= PATH_FULL) {
                spk_sound(500);
                delay_ms(5);
                spk_nosound();
            } else {
                setcolour(0);
                text(path_cell_x(numchars), PATH_Y, "_");
                setcolour(11);
                // A ninth character in a row closes the directory name first.
                if (inp != KEY_BACKSLASH && numchars >= PATH_NAME_CHARS) {
                    int16_t separated = 0;
                    for (loop = 1; loop <= PATH_NAME_CHARS; loop++)
                        if (path[numchars - loop] == KEY_BACKSLASH) separated = 1;
                    if (!separated) {
                        gputchar(path_cell_x(numchars), PATH_Y, KEY_BACKSLASH);
                        path[numchars++] = KEY_BACKSLASH;
                    }
                }
                gputchar(path_cell_x(numchars), PATH_Y, (uint8_t)inp);
                path[numchars++] = (char)inp;
            }
        }

        if ((inp == KEY_BACKSPACE || inp == KEY_DELETE) && numchars != 0) {
            setcolour(0);
            text(path_cell_x(numchars), PATH_Y, "_");
            numchars--;
            gputchar(path_cell_x(numchars), PATH_Y, (uint8_t)path[numchars]);
        }

        if (inp == KEY_ENTER) {
            if (numchars > 0 && path[numchars - 1] == KEY_BACKSLASH) numchars--;
            path[numchars] = 0;
            strcpy(p, path);
            exit = 1;
        }

        if (inp == KEY_ESC) exit = 1;

        inp = 0;
    }
}

// ---------------------------------------------------------------- dialog

#define DRIVE_BOX DIALOG_DRIVE_BOX
#define PATH_BOX DIALOG_PATH_BOX
#define STATUS_BOX DIALOG_STATUS_BOX
#define BUT_INSTALL (&buttons[0])
#define BUT_EXIT (&buttons[1])
#define BUT_DRIVE (&buttons[2])
#define BUT_PATH (&buttons[3])

// Throws away keys until no mouse button is down.
static void wait_for_release(void) {
    int16_t mx = 0, my = 0;
    do {
        while (kb_hit()) kb_read();
    } while (readmouse(&mx, &my) != 0);
}

int16_t user_interface(char* drive, char* path) {
    char title[24] = DIALOG_TITLE;
    char searching[21] = DIALOG_SEARCHING;
    char located[46] = DIALOG_LOCATED;
    char notfound[45] = DIALOG_NOT_FOUND;
    char buffer[128] = DIALOG_BOX_SEARCHING;
    const char* status;
    uint8_t inp = 0;
    int16_t exit = 0;
    int16_t mb;
    int16_t mx = 0, my = 0;

    // The screen with its two-pixel frame: light on top and left, dark on
    // bottom and right.
    hidemouse();
    setcolour(9);
    clearpage();
    setcolour(11);
    drawline(0, 0, 639, 0);
    drawline(0, 0, 0, 349);
    drawline(1, 1, 638, 1);
    drawline(1, 1, 1, 348);
    setcolour(1);
    drawline(0, 349, 639, 349);
    drawline(639, 0, 639, 349);
    drawline(1, 348, 638, 348);
    drawline(638, 1, 638, 348);
    for (int16_t i = 0; i < 4; i++) draw_button(&buttons[i], 1);
    infobox(DRIVE_BOX, buffer);
    infobox(PATH_BOX, DIALOG_BOX_SEARCHING);
    setcolour(8);
    bigtext(135, 35, title);
    setcolour(7);
    bigtext(136, 36, title);
    infobox(STATUS_BOX, searching);
    delay_ms(200);
    wait_retrace();

    status = search_for_program(drive, path) ? located : notfound;
    infobox(STATUS_BOX, status);
    snprintf(buffer, sizeof buffer, DIALOG_DRIVE_FORMAT, *drive);
    infobox(DRIVE_BOX, buffer);
    snprintf(buffer, sizeof buffer, DIALOG_PATH_FORMAT, path);
    infobox(PATH_BOX, buffer);
    showmouse();

    while (exit == 0) {
        // The last byte waiting is the pass's key; an extended key leaves
        // its scan code.
        while (kb_hit()) inp = kb_read();
        wait_retrace();
        mb = readmouse(&mx, &my);

        // Hold the pointer still while the left button is down.
        if (mb & 1)
            mousewindow(mx, my, mx, my);
        else
            mousewindow(1, 1, 636, 346);

        if (detect_button(BUT_INSTALL, mb, mx, my) || inp == 'i' || inp == 'I' ||
            inp == KEY_ENTER) {
            press_button(BUT_INSTALL);
            wait_for_release();
            hidemouse();
            infobox(STATUS_BOX, DIALOG_INSTALLING);
            int16_t result = install_software(*drive, path);
            showmouse();
            mousewindow(1, 1, 636, 346);
            return result;
        }

        if (detect_button(BUT_EXIT, mb, mx, my) || inp == KEY_ESC || inp == 'e' || inp == 'E' ||
            inp == 'x' || inp == 'X') {
            exit = 1;
            press_button(BUT_EXIT);
        }

        if (detect_button(BUT_DRIVE, mb, mx, my) || inp == 'd' || inp == 'D') {
            press_button(BUT_DRIVE);
            hidemouse();
            infobox(STATUS_BOX, searching);
            infobox(DRIVE_BOX, DIALOG_DRIVE_PROMPT);
            showmouse();
            *drive = get_drive_letter();
            snprintf(buffer, sizeof buffer, DIALOG_DRIVE_FORMAT, *drive);
            status = is_program_installed_here(*drive, path) ? located : notfound;
            wait_retrace();
            hidemouse();
            infobox(DRIVE_BOX, buffer);
            infobox(STATUS_BOX, status);
            showmouse();
        }

        if (detect_button(BUT_PATH, mb, mx, my) || inp == 'p' || inp == 'P') {
            press_button(BUT_PATH);
            hidemouse();
            infobox(STATUS_BOX, searching);
            infobox(PATH_BOX, "");
            showmouse();
            get_path(path);
            snprintf(buffer, sizeof buffer, DIALOG_PATH_FORMAT, path);
            status = is_program_installed_here(*drive, path) ? located : notfound;
            wait_retrace();
            hidemouse();
            infobox(PATH_BOX, buffer);
            infobox(STATUS_BOX, status);
            showmouse();
        }

        inp = 0;
    }

    mousewindow(1, 1, 636, 346);
    wait_for_release();
    return RESULT_USER_ABORT;
}

// ---------------------------------------------------------------- title and result screens

const char errors[ERROR_ENTRIES][40] = {
    "Unable to locate Installer executable",  "Error unpacking installation files",
    "Error creating file in wreck directory", "The dreaded and mysterious Error 3",
    "User terminated installation",
};

const screen_line success_lines[SUCCESS_LINES] = {
    {120, "Run Wrec3Dfx.bat to play the 3Dfx accelerated version"},
    {130, "Note: it is a DOS executable, and should be run in full DOS mode"},
    {200, "A wreckovania FAQ and a 3Dfx FAQ have been placed in the Wreckovania"},
    {210, "directory."},
    {230, "If you have trouble, read the file 3Dfx_faq.txt"},
    {290, "This installer was made by the 3DfxWrec project."},
    {300, "Please report problems on the 3DfxWrec project's issue tracker."},
};

const screen_line failure_lines[FAILURE_LINES] = {
    {160, "Installation Aborted"},
    {180, "The 3Dfx patch has NOT been applied"},
};

static void center_lines(const screen_line* lines, int16_t count) {
    for (int16_t i = 0; i < count; i++) center_text(lines[i].y, lines[i].text);
}

// Centres on x = 320 of the 640-pixel line, at 8 pixels a character. "Press any key to continue"
// has 25, so it starts at 320 - 100 = 220.
void center_text(int16_t y, const char* ptr) {
    int16_t length = (int16_t)strlen(ptr);
    text((int16_t)(320 - (int16_t)(length * 8) / 2), y, ptr);
}

// One step of the star animation, paced by the display.
static void star_frame(void) {
    hidemouse();
    // The stars are taken away before they move, while their positions still match what is on the
    // screen.
    delete_stars();
    move_stars();
    draw_stars();
    showmouse();
    wait_retrace();
}

// Animates the stars until a key or a mouse button, then drains the keys of
// that press (for at most 200 frames while keys keep coming or a button is held).
static void closing_wait(void) {
    int16_t mx = 0, my = 0;  // readmouse's position; only the buttons matter here
    int16_t exit;

    while (kb_hit()) kb_read();
    while (!kb_hit() && readmouse(&mx, &my) == 0) star_frame();

    // Each pass empties the key buffer, so the next one sees only keys that came during the frame
    // between. The count keeps a held key or button from blocking the program for good.
    exit = 200;
    while (exit != 0) {
        if (!kb_hit() && readmouse(&mx, &my) == 0) return;
        exit--;
        while (kb_hit()) kb_read();
        star_frame();
    }
}

// Black page with the framed two-colour title, common to both screens.
static void draw_title_frame(void) {
    hidemouse();
    setcolour(0);
    usepage(0);
    clearpage();
    setcolour(4);
    drawline(185, 15, 444, 15);
    drawline(185, 38, 444, 38);
    drawline(185, 13, 444, 13);
    drawline(185, 40, 444, 40);
    bigtext(187, 19, SCREEN_TITLE);
    setcolour(TITLE_LIGHT_COLOUR);
    bigtext(188, 20, SCREEN_TITLE);
}

// Starts the stars behind the finished screen, shows it and waits.
static void run_star_screen(void) {
    init_screen();
    // Puts the first stars up, so that the first star_frame has something to delete.
    draw_stars();
    showpage(0);
    showmouse();
    closing_wait();
}

// Draws the welcome text and returns once a key or mouse button has been pressed.
void intro_screen(void) {
    draw_title_frame();
    setcolour(1);
    center_text(70, "This program will install the 3Dfx version of");
    bigtext(224, 89, "WRECKOVANIA");
    setcolour(9);
    bigtext(225, 90, "WRECKOVANIA");
    setcolour(1);
    center_text(120, "Wreckovania was created by Flintwork Software, and it is distributed");
    center_text(130, "by Ovix & Quorvanta");
    center_text(200, "This patch requires a 3Dfx card. (Voodoo, Voodoo Rush and Voodoo2 chipsets)");
    center_text(210, "You should also have Glide 2.43 (or later) from www.3dfx.com");
    center_text(280, "This installer is not offical and is not supported by Ovix, Quorvanta or");
    center_text(290, "Flintwork. It can install the 3Dfx update to the origonal wreckovania");
    center_text(300, "and the Zorb Pack. (A seperate Gromp Pack installer is availible)");
    center_text(320, "Installer Version 1.3c (Alpha V2 patch)");
    center_text(340, "Press any key to continue");
    run_star_screen();
}

void outro_screen(int16_t t) {
    draw_title_frame();
    if (t == RESULT_OK) {
        setcolour(SUCCESS_COLOUR);
        bigtext(SUCCESS_HEADING_X, SUCCESS_HEADING_Y, SUCCESS_HEADING);
        center_lines(success_lines, SUCCESS_LINES);
    } else {
        // No colour is set: the lines take the title's light red
        // (FAILURE_COLOUR). A code out of range shows the nearest failure of
        // its side.
        int16_t n = t;
        if (t < RESULT_NO_INSTALLER) n = RESULT_CREATE_ERROR;
        if (t > RESULT_USER_ABORT) n = RESULT_USER_ABORT;
        center_lines(failure_lines, FAILURE_LINES);
        center_text(ERROR_ROW, errors[n - 1]);
    }
    run_star_screen();
}
