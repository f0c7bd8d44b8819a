// The real-time front-end: machine time is the host's monotonic clock since
// the machine was switched on. Waits sleep; small costs are added up and slept
// off once they come to a millisecond, so that polling loops run at the
// machine's pace instead of spinning. A client (the window) is called at every
// advance of time to present frames and take input; a script, if any, plays
// against the same clock. A stop signal (run_control.h) cuts a sleep short
// and ends the run.
#pragma once
#include <stdint.h>

#include "script.h"

namespace host {

class RealTimeClient {
public:
    virtual ~RealTimeClient() {}
    // Time has moved on to now_us; the client does what has fallen due.
    virtual void on_time(uint64_t now_us) = 0;
    // When the client next has work: a sleep ends there at the latest.
    virtual uint64_t next_due_us() = 0;
    // Nothing happens from now_us until the sleep that follows ends at
    // until_us at the latest: work that falls due in that time may be done now.
    virtual void before_sleep(uint64_t now_us, uint64_t until_us) {
        (void)now_us;
        (void)until_us;
    }
};

// Makes the real-time front-end current at time 0, with `client` (not owned;
// may be null) and `script` playing in real time. The run does not end with
// the script.
void use_real_time(RealTimeClient* client, const Script& script);

// Machine time of the real-time front-end, for other threads (the sound
// callback): microseconds since use_real_time.
uint64_t real_time_now_us();

// What spend_us lets add up before it sleeps.
constexpr uint64_t REAL_TIME_SLEEP_QUANTUM_US = 1000;

}  // namespace host
