// What the platform does before the program's main: the tick count's origin.
#include "../clock.h"

void clock_start(void);

extern "C" void platform_start(void) { clock_start(); }
