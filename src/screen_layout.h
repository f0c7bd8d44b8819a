// Where the screens show what, in which colour and with which words: the one
// place of these facts for the program, the host's unattended driver (which
// reads the dialog back from the screen) and the tests. A box is its four
// corners, x1, y1, x2, y2, so that it can be passed as the four arguments of
// squarefill and infobox.
#pragma once
#include <stdint.h>

// ---------------------------------------------------------------- progress

// The bar that grows from PROGRESS_X1 to PROGRESS_X2 while the payload is
// copied, over the black track of the same box, with the caption below it.
#define PROGRESS_X1 200
#define PROGRESS_Y1 300
#define PROGRESS_X2 440
#define PROGRESS_Y2 304
#define PROGRESS_BOX PROGRESS_X1, PROGRESS_Y1, PROGRESS_X2, PROGRESS_Y2
#define PROGRESS_COLOUR 12  // light red
#define PROGRESS_TRACK_COLOUR 0
#define PROGRESS_CAPTION_X 280
#define PROGRESS_CAPTION_Y 308
#define PROGRESS_CAPTION "% Complete"

// ---------------------------------------------------------------- dialog

// The boxes that infobox draws, black with their text centred in light cyan.
#define DIALOG_DRIVE_BOX 260, 100, 600, 120
#define DIALOG_PATH_BOX 260, 150, 600, 170
#define DIALOG_STATUS_BOX 40, 220, 600, 240
#define INFOBOX_TEXT_COLOUR 11

// The path editor writes its label and the path itself on the path box's row.
#define PATH_LABEL_X 270
#define PATH_TEXT_X 310
#define PATH_Y 156
#define PATH_LABEL "Path:"
// The editor takes a character while the path is shorter than PATH_FULL,
// and closes a directory name with a backslash of its own after
// PATH_NAME_CHARS characters.
#define PATH_FULL 34
#define PATH_NAME_CHARS 8

// The dialog's texts.
#define DIALOG_TITLE "3Dfx Patch Installation"
#define DIALOG_SEARCHING "Locating Wreckovania"
#define DIALOG_LOCATED "Wreckovania Located. Press Enter to continue."
#define DIALOG_NOT_FOUND "Wreckovania not Found: Select drive and path"
#define DIALOG_BOX_SEARCHING "Searching"
#define DIALOG_DRIVE_PROMPT "Enter drive letter:"
#define DIALOG_DRIVE_LABEL "Drive: "
#define DIALOG_DRIVE_FORMAT DIALOG_DRIVE_LABEL "%c"
#define DIALOG_PATH_LABEL "Path: "
#define DIALOG_PATH_FORMAT DIALOG_PATH_LABEL "%s"
#define DIALOG_INSTALLING "INSTALLING PATCH: Please wait"

// ---------------------------------------------------------------- title and result screens

// The framed title at the top of both screens; its second, lighter copy.
#define SCREEN_TITLE "3Dfx Wreckovania"
#define TITLE_LIGHT_COLOUR 12

// After a success: the big heading, then the centred lines, in blue.
#define SUCCESS_COLOUR 1
#define SUCCESS_HEADING_X 140
#define SUCCESS_HEADING_Y 90
#define SUCCESS_HEADING "Installation Completed"

// One centred line of a screen: its top row and its text.
struct screen_line {
    int16_t y;
    const char* text;
};
#define SUCCESS_LINES 7
extern const screen_line success_lines[SUCCESS_LINES];

// After a failure or a cancel, in the light red that the title left: the two
// lines, then the entry of errors that the result code selects (code n shows
// errors[n - 1]).
#define FAILURE_COLOUR TITLE_LIGHT_COLOUR
#define FAILURE_LINES 2
extern const screen_line failure_lines[FAILURE_LINES];
#define ERROR_ROW 250
#define ERROR_ENTRIES 5
extern const char errors[ERROR_ENTRIES][40];
