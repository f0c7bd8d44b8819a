// Real time: the host's clock (realtime_clock.h) and sleeps.
#include "realtime.h"

#include <atomic>

#include "frontend.h"
#include "realtime_clock.h"
#include "run_control.h"

namespace host {

namespace {

std::atomic<uint64_t> origin_ns{0};

// Sleeps until machine time t, or less when a stop arrives.
void sleep_until_us(uint64_t t) {
    sleep_until_ns(origin_ns.load(std::memory_order_relaxed) + t * 1000);
}

class RealTime : public Frontend {
public:
    void start(RealTimeClient* client, const Script& script) {
        client_ = client;
        player_ = ScriptPlayer(script);
        owed_until_ = 0;
        origin_ns.store(monotonic_ns(), std::memory_order_relaxed);
    }

    uint64_t now_us() override { return real_time_now_us(); }

    // The costs of the operations so far end at owed_until_; once that runs
    // a quantum ahead of the clock, sleep it off.
    void spend_us(uint64_t us) override {
        uint64_t now = now_us();
        if (owed_until_ < now) owed_until_ = now;
        owed_until_ += us;
        if (owed_until_ - now >= REAL_TIME_SLEEP_QUANTUM_US)
            wait_until_us(owed_until_);
        else
            service(now);
    }

    // The host's disk is as fast as it is: no wait, but what fell due is done
    // (a frame, the user's input), so the window stays live during a copy.
    void spend_disk_us(uint64_t) override { service(now_us()); }

    void wait_until_us(uint64_t t) override {
        for (;;) {
            uint64_t now = now_us();
            service(now);
            if (now >= t) return;
            uint64_t wake = t;
            if (client_) {
                uint64_t due = client_->next_due_us();
                if (due > now && due < wake) wake = due;
            }
            if (player_.actions_left() && player_.next_due_us() < wake)
                wake = player_.next_due_us() > now ? player_.next_due_us() : now;
            if (client_) client_->before_sleep(now, wake);
            sleep_until_us(wake);
        }
    }

private:
    // Everything that falls due by `now`: a stop signal, script actions, the client.
    void service(uint64_t now) {
        check_stop();  // a signal also cuts a sleep short
        while (player_.actions_left() && player_.next_due_us() <= now) player_.run_next();
        if (client_) {
            client_->on_time(now);
            check_stop();  // what the client asked for: it cannot throw itself
        }
    }

    RealTimeClient* client_ = nullptr;
    ScriptPlayer player_;
    uint64_t owed_until_ = 0;
};

RealTime& real_time() {
    static RealTime r;
    return r;
}

}  // namespace

uint64_t real_time_now_us() {
    return (monotonic_ns() - origin_ns.load(std::memory_order_relaxed)) / 1000;
}

void use_real_time(RealTimeClient* client, const Script& script) {
    real_time().start(client, script);
    set_frontend(&real_time());
}

}  // namespace host
