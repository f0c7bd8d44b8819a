// The host's clock and sleeps for the real-time front-end: the monotonic
// clock and absolute sleeps on Linux (realtime_clock.cpp), a high-resolution
// waitable timer on Windows (win32/realtime_clock.cpp). A stop (run_control.h)
// cuts a sleep short; the caller looks for it.
#pragma once
#include <stdint.h>

namespace host {

// The host's monotonic clock in nanoseconds.
uint64_t monotonic_ns();

// Sleeps until the monotonic clock reads end_ns, or less when a stop arrives.
void sleep_until_ns(uint64_t end_ns);

}  // namespace host
