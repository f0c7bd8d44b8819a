// Time on the host model of the PC. The headless front-end keeps virtual time
// that only moves when the program polls, waits or does I/O; the window keeps
// real time. Every model part asks here instead of reading a clock itself.
#pragma once
#include <stdint.h>

namespace host {

// Microseconds since the machine was switched on.
uint64_t now_us();

// The operation in progress costs this much time (a key test, a mouse read,
// a disk transfer): virtual time moves on; real time may sleep that long.
void spend_us(uint64_t us);

// Blocks until time t (real time), or jumps to it (virtual time).
void wait_until_us(uint64_t t);

}  // namespace host
