// Time goes through the front-end in use; the kind of the last platform call
// is kept here for the message that ends a stalled run.
#include "machine_time.h"

#include "frontend.h"
#include "headless.h"
#include "run_control.h"

namespace host {

namespace {
Frontend* installed = nullptr;
PlatformCall last = PlatformCall::none;
}  // namespace

Frontend& frontend() { return installed ? *installed : default_headless(); }
void set_frontend(Frontend* f) { installed = f; }

uint64_t now_us() { return frontend().now_us(); }
// Every advance of time is a point where a stop signal ends the run.
void spend_us(uint64_t us) {
    check_stop();
    frontend().spend_us(us);
}
void wait_until_us(uint64_t t) {
    check_stop();
    frontend().wait_until_us(t);
}
void spend_disk(uint64_t bytes) {
    check_stop();
    frontend().spend_disk_us(bytes * cost::DISK_US_PER_BYTE);
}

void note_call(PlatformCall kind) { last = kind; }
PlatformCall last_call() { return last; }

const char* platform_call_name(PlatformCall kind) {
    switch (kind) {
        case PlatformCall::none: return "none yet";
        case PlatformCall::key_test: return "key test";
        case PlatformCall::key_read: return "key read";
        case PlatformCall::retrace_wait: return "retrace wait";
        case PlatformCall::mouse_read: return "mouse read";
        case PlatformCall::clock_read: return "clock read";
        case PlatformCall::delay: return "delay";
        case PlatformCall::disk_io: return "disk access";
        case PlatformCall::console: return "console output";
        case PlatformCall::speaker: return "speaker";
        case PlatformCall::video: return "video access";
        case PlatformCall::mouse: return "mouse driver call";
    }
    return "unknown";
}

}  // namespace host
