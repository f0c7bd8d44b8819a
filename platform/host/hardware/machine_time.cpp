// Time goes through the source that the front-end in use installed; the kind
// of the last platform call is kept here for the message that ends a stalled
// run.
#include "machine_time.h"

#include "time_source.h"

namespace host {

namespace {

// Virtual time with nobody watching it: what the machine has before a front-end
// registers.
class VirtualTime : public TimeSource {
public:
    uint64_t now_us() override { return t_; }
    void spend_us(uint64_t us) override { t_ += us; }
    void wait_until_us(uint64_t t) override { t_ = t > t_ ? t : t_; }

private:
    uint64_t t_ = 0;
};

VirtualTime unwatched;
TimeSource* installed = &unwatched;
PlatformCall last = PlatformCall::none;

}  // namespace

void set_time_source(TimeSource* s) { installed = s ? s : &unwatched; }

uint64_t now_us() { return installed->now_us(); }
void spend_us(uint64_t us) {
    installed->time_point();
    installed->spend_us(us);
}
void wait_until_us(uint64_t t) {
    installed->time_point();
    installed->wait_until_us(t);
}
void spend_disk(uint64_t bytes) {
    installed->time_point();
    installed->spend_disk_us(bytes * cost::DISK_US_PER_BYTE);
}
void key_awaited() { installed->key_awaited(); }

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
