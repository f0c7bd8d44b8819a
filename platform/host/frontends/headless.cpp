// Virtual time and script playing.
#include "headless.h"

#include <stdio.h>

#include "machine_time.h"
#include "run_control.h"

namespace host {

namespace {

class Headless : public Frontend {
public:
    void start(const Script& script, bool end_after_script) {
        t_ = 0;
        player_ = ScriptPlayer(script);
        end_after_script_ = end_after_script;
        used_up_ = false;
        deadline_ = 0;
    }

    uint64_t now_us() override { return t_; }
    void spend_us(uint64_t us) override { advance_to(t_ + us); }
    void wait_until_us(uint64_t t) override { advance_to(t > t_ ? t : t_); }

    bool input_may_arrive() override {
        // In a run that ends after its script, a key read waits for that end.
        return end_after_script_ || player_.actions_left();
    }

private:
    // Moves time on to t, running every script action that falls due on the
    // way, each at its own due time.
    void advance_to(uint64_t t) {
        while (player_.actions_left() && player_.next_due_us() <= t) {
            if (player_.next_due_us() > t_) t_ = player_.next_due_us();
            player_.run_next();
        }
        if (!used_up_ && !player_.actions_left()) {
            uint64_t end = player_.script().end_us;
            if (end <= t) {
                used_up_ = true;
                deadline_ = (end > t_ ? end : t_) + SCRIPT_GRACE_US;
            }
        }
        if (end_after_script_ && used_up_ && deadline_ <= t) {
            if (deadline_ > t_) t_ = deadline_;
            end_run();
        }
        t_ = t;
    }

    [[noreturn]] void end_run() {
        const std::string& name = player_.script().name;
        char when[64];
        snprintf(when, sizeof when, "%llu.%03llu s", (unsigned long long)(t_ / 1000000),
                 (unsigned long long)(t_ % 1000000 / 1000));
        std::string why = (name.empty() ? std::string("there is no script, and the program")
                                        : "the script " + name + " is used up, and the program") +
                          " was still running " + std::to_string(SCRIPT_GRACE_US / 1000000) +
                          " s later (at " + when + " of virtual time, in a " +
                          platform_call_name(last_call()) +
                          "). Add the keys or clicks that it waits for to the script.";
        abort_run(why, EXIT_SCRIPT_ENDED);
    }

    uint64_t t_ = 0;
    ScriptPlayer player_;
    bool end_after_script_ = false;
    bool used_up_ = false;   // every action ran and the last wait has passed
    uint64_t deadline_ = 0;  // when the run ends, once used up
};

Headless& headless() {
    static Headless h;
    return h;
}

}  // namespace

void use_headless(const Script& script, bool end_after_script) {
    headless().start(script, end_after_script);
    set_frontend(&headless());
}

Frontend& default_headless() { return headless(); }

}  // namespace host
