// The real-time front-end's clock and sleeps on Windows: the performance
// counter, and a high-resolution waitable timer (a plain one where the system
// has none) waited on together with the stop event.
#include "realtime_clock.h"

#include <windows.h>

#include "stop_event.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace host {

namespace {

HANDLE timer() {
    static HANDLE t = [] {
        HANDLE h = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
        return h ? h : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }();
    return t;
}

}  // namespace

uint64_t monotonic_ns() {
    static const uint64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return uint64_t(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    const uint64_t ticks = uint64_t(c.QuadPart);
    return ticks / frequency * 1000000000u + ticks % frequency * 1000000000u / frequency;
}

void sleep_until_ns(uint64_t end_ns) {
    const uint64_t now = monotonic_ns();
    if (end_ns <= now) return;
    // Relative due times are negative, in units of 100 ns.
    LARGE_INTEGER due;
    due.QuadPart = -int64_t((end_ns - now + 99) / 100);
    HANDLE waits[2] = {stop_event(), timer()};
    if (waits[1] && SetWaitableTimer(waits[1], &due, 0, nullptr, nullptr, FALSE)) {
        WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    } else {
        WaitForSingleObject(waits[0], DWORD((end_ns - now + 999999) / 1000000));
    }
}

}  // namespace host
