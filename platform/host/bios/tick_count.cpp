// The BIOS timer tick count: the 8253 timer runs at 1,193,182 Hz and ticks
// every 65,536 counts, about 18.2 times a second.
#include "clock.h"

#include "machine_time.h"

uint32_t clock_ticks(void) {
    host::note_call(host::PlatformCall::clock_read);
    host::spend_us(host::cost::CLOCK_READ_US);
    // Exact in 64 bits for the first 179 days of machine time.
    return uint32_t(host::now_us() * 1193182ull / (65536ull * 1000000ull));
}
