// Time on the host model of the PC. The headless front-end keeps virtual time
// that only moves when the program polls, waits or does I/O; the window keeps
// real time. Every model part asks here instead of reading a clock itself;
// the front-end in use answers (time_source.h).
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

// A disk transfer of `bytes`: virtual time charges cost::DISK_US_PER_BYTE for
// each, so that scripts and snapshots stay where they are; real time adds no
// wait of its own and goes at the host's speed.
void spend_disk(uint64_t bytes);

// A key read found the buffer empty and is about to wait a step: the run ends
// here if no input is left to come.
void key_awaited();

// What each platform call costs, in microseconds.
namespace cost {
constexpr uint64_t KEY_TEST_US = 50;         // kb_hit
constexpr uint64_t MOUSE_READ_US = 50;       // int33 function 3
constexpr uint64_t CLOCK_READ_US = 50;       // clock_ticks
constexpr uint64_t KEY_WAIT_STEP_US = 1000;  // kb_read polls an empty buffer this often
constexpr uint64_t DISK_US_PER_BYTE = 1;     // a byte read or written, in virtual time
}  // namespace cost

// The kind of the program's last platform call. A run that is stopped from
// outside (end of script) names it, so that one can see where the program
// was waiting. Each platform service notes its kind on entry.
enum class PlatformCall : uint8_t {
    none,
    key_test,
    key_read,
    retrace_wait,  // a read of input status register 1 (port 0x3DA)
    mouse_read,
    clock_read,
    delay,
    disk_io,
    console,
    speaker,
    video,  // other port, memory and video BIOS accesses
    mouse,  // other mouse driver functions
};
void note_call(PlatformCall kind);
PlatformCall last_call();
const char* platform_call_name(PlatformCall kind);  // e.g. "key read"

}  // namespace host
