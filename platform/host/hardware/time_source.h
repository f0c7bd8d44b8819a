// What moves the model's time: the front-end in use (headless, real time,
// unattended) registers itself here, so that the hardware, which every other
// part asks for the time (machine_time.h), needs to know no front-end.
#pragma once
#include <stdint.h>

namespace host {

class TimeSource {
public:
    virtual ~TimeSource() {}

    // Microseconds since the machine was switched on.
    virtual uint64_t now_us() = 0;
    // The operation in progress costs `us`.
    virtual void spend_us(uint64_t us) = 0;
    // Time moves on to t (if it is not there yet).
    virtual void wait_until_us(uint64_t t) = 0;
    // A disk transfer that the model charges `us` for.
    virtual void spend_disk_us(uint64_t us) { spend_us(us); }

    // Every advance of time passes here first: where a front-end ends a run
    // that was asked to stop.
    virtual void time_point() {}
    // A key read found the buffer empty and is about to wait: a front-end that
    // knows no input is left to come ends the run here.
    virtual void key_awaited() {}
};

// Installs `s` (not owned; it must outlive its use). Until one is installed,
// and with nullptr, time is virtual: it starts at 0 and moves only as the
// machine spends it.
void set_time_source(TimeSource* s);

}  // namespace host
