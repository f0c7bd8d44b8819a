// Timer ticks since start-up, from the BIOS tick count at 0040:006Ch. The count
// goes back to 0 at midnight after 1800B0h ticks; each reading adds the ticks
// since the one before, so a run across midnight keeps counting up.
#include "../clock.h"

#include "machine.h"

static const uint32_t TICKS_PER_DAY = 0x1800B0UL;

static uint32_t last_count;
static uint32_t elapsed;
static bool started;

static uint32_t bios_ticks(void) { return far_read32(0x0040, 0x006C); }

uint32_t clock_ticks(void) {
    uint32_t now = bios_ticks();
    if (!started) {
        started = true;
        last_count = now;
    }
    elapsed += now >= last_count ? now - last_count : now + TICKS_PER_DAY - last_count;
    last_count = now;
    return elapsed;
}

// Called once by the start-up of the program's services so that the count
// starts at the program's start, not at its first reading.
void clock_start(void) { clock_ticks(); }
