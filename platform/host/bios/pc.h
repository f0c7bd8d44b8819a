// The host-side controls of the model PC: what front-ends and tests use to
// feed input to the machine and to look at what it did.
#pragma once
#include <stdint.h>
#include <string>

#include "speaker_log.h"

namespace host {

// Power-on state of every part but the drives: time 0, video mode 03h, empty
// key buffer, mouse driver installed at its reset state, silent speaker, empty
// logs, and the headless front-end without a script in charge of time. (It
// lives with the front-ends, in frontends/power_on.cpp, as it resets them too.)
void machine_reset();

// Video: back to power-on (mode 03h, registers and memory as a mode set leaves them).
void video_reset();

// Keyboard: a BIOS type-ahead buffer of 15 keystrokes. A keystroke is an ASCII
// code and a scan code; an extended key has ASCII 0. Returns false when the
// buffer was full and the key was dropped.
bool kb_push(uint8_t ascii, uint8_t scan);
int kb_count();  // keystrokes waiting, plus one while an extended key's scan code is unread

// Mouse driver.
void mouse_set_installed(bool present);
bool mouse_installed();
void mouse_move_to(int x, int y);                  // absolute, held inside the driver's range
void mouse_move_by(int mickeys_x, int mickeys_y);  // relative, through the mickey ratios
// The buttons held now: bit 0 left, bit 1 right, bit 2 middle. Each change
// reaches the program's next status read even when it is undone before then.
void mouse_set_buttons(uint16_t bits);
struct MouseState {
    int x, y;
    uint16_t buttons;  // held now, as the hardware has them
    int visibility;    // 0 shown; negative hidden (each hide lowers it)
    int xmin, xmax, ymin, ymax;
    int mickeys_x, mickeys_y;  // mickeys per 8 pixels
};
MouseState mouse_state();

// Everything the program wrote to standard output.
const std::string& stdout_log();

// The result code that the program reported before its result screen; -1
// while none was reported (the run has not got there, or the self-check failed).
int reported_result();

}  // namespace host
