// Timer ticks since the program started, 1,193,182 / 65,536 (about 18.2) a second.
#pragma once
#include <stdint.h>

uint32_t clock_ticks(void);
