#include "realtime_clock.h"

#include <time.h>

namespace host {

uint64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void sleep_until_ns(uint64_t end_ns) {
    timespec ts;
    ts.tv_sec = time_t(end_ns / 1000000000u);
    ts.tv_nsec = long(end_ns % 1000000000u);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);  // EINTR: the caller looks
}

}  // namespace host
