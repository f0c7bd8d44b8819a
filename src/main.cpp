// MAIN: the self-check of the installer file, then the graphical run: title
// screen, installer dialog, result screen.
#include "main.h"

#include <stdint.h>

#include "files.h"
#include "keyboard.h"
#include "outcome.h"
#include "speaker.h"
#include "video.h"
#include "ega.h"
#include "gui.h"
#include "install.h"
#include "mouse.h"

// Also 0 when the file cannot be opened. The expected length is the 43380-byte front part plus the
// ten payload sizes, 1675618 bytes, which gives 1718998.
int self_check_passes(void) {
    int16_t handle;
    int32_t length;

    handle = dos_open(INSTALLER_NAME);
    if (handle < 0) return 0;
    length = dos_filelength(handle);
    dos_close(handle);
    return length == (int32_t)INSTALLER_LENGTH;
}

void graphics_setup(void) {
    setmode(16);
    setega(0);
    // The first write selects register 3 and the second gives its value, so the pair must stay in
    // this order.
    port_out(0x3CE, 3);  // Data Rotate / Function Select: no rotation, replace
    port_out(0x3CF, 0);
}

void mouse_setup(void) {
    // Must come first: it sets mouseok, without which the window, position and show calls return
    // at once.
    startmouse();
    mousewindow(1, 1, 636, 346);
    setmickeys(16, 32);
    putmouse(320, 175);
    showmouse();
}

void run_setup(void) {
    graphics_setup();
    mouse_setup();
}

int main(void) {
    char drive_letter = '?';
    char install_path[128] = "Undefined";
    int16_t oldmode;
    int16_t t;  // the dialog's result code (RESULT_* of install.h)

    if (!self_check_passes()) {
        spk_sound(500);
        delay_ms(12);
        con_write(
            "\n\nERROR: Installer file size is incorrect\n\n"
            "Probably cause is a bad (incomplete) download.\n");
        spk_sound(1000);
        delay_ms(10);
        spk_nosound();
        return 1;
    }

    oldmode = getmode();
    run_setup();

    intro_screen();
    t = user_interface(&drive_letter, install_path);
    report_result(t);
    outro_screen(t);

    setmode(oldmode);
    return 0;
}
