// The program's entry point: the self-check and the run sequence.
#pragma once

// The length check of the installer's own file: 1 when it passes.
int self_check_passes(void);

// The set-up of the graphical run, before the title screen: run_setup is
// graphics_setup, then mouse_setup.
// graphics_setup: mode 10h, the library's EGA state (write mode 0, set/reset
// on every plane), the graphics controller's function select at replace.
// mouse_setup: driver reset, the pointer held inside (1, 1)-(636, 346), 16 by
// 32 mickeys per 8 pixels, at the centre, shown.
void graphics_setup(void);
void mouse_setup(void);
void run_setup(void);
