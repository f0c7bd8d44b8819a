// From Enter on the dialog to the result screen inside the process, without
// a window, to set the window's figure (bench/click_to_result.py) against:
//
//   virtual  a headless run that charges nothing for disk transfers, as the
//            window does not: the program's own delays after Enter (the
//            Install button's press with its click, delays and retraces, the
//            copy's key tests, and the result screen's drawing up to its
//            first wait)
//   real     the real-time front-end with no window: the same run with the
//            copy at the host's speed, and where its time goes
//
// Each in three parts: from Enter to the first disk transfer after it, from
// there to the last transfer (the files written and committed), and from
// there to the moment the dialog's light blue is gone from the picture (the
// placing, its commits, the result screen cleared). Each run has
// scratch drives of its own, made before it starts: a first install, as the
// window's figure is taken on a fresh copy of the demo drive.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_drives.h"
#include "display.h"
#include "dos_fs.h"
#include "frontend.h"
#include "headless.h"
#include "install.h"
#include "machine_time.h"
#include "mouse.h"
#include "pc.h"
#include "realtime.h"
#include "run_control.h"
#include "script.h"

int program_main();

namespace {

// The moments of one run, in machine microseconds, seen at the start of
// every advance of time after `enter_us` (when the script's Enter on the
// dialog falls due): what the program has drawn by then is in the picture.
struct Watch {
    uint64_t enter_us = 0;
    uint64_t first_disk_us = 0, last_disk_us = 0, result_us = 0;
    bool copying = false, done = false;

    // Whether the dialog's light blue (0x5555FF) is all but gone, as the
    // window's figure has it (fewer than 100 pixels).
    static bool dialog_gone() {
        static uint8_t frame[host::SCREEN_W * host::SCREEN_H];
        host::displayed_frame(frame);
        int blue = 0;
        for (uint8_t v : frame) blue += host::ega_colour_rgb(v) == 0x5555FF;
        return blue < 100;
    }

    // The copy makes only transfers and key tests (for a key that stops it);
    // the picture is read at other calls only, since reading it costs about
    // as much as a transfer.
    void at(uint64_t now) {
        if (done || now < enter_us) return;
        // A real-time run does not end with its script: one that never gets
        // there must not hold the benchmark for ever.
        if (now - enter_us > 10000000)
            host::abort_run("no result screen within 10 s of the Enter", 1);
        const host::PlatformCall kind = host::last_call();
        if (kind == host::PlatformCall::disk_io) {
            if (!copying) first_disk_us = now;
            copying = true;
            last_disk_us = now;
            return;
        }
        if (!copying || kind == host::PlatformCall::key_test || !dialog_gone()) return;
        result_us = now;
        done = true;
        host::abort_run("the result screen is shown", 0);  // the run has no more to show
    }
};

// The headless front-end with its disk charge left out; every other call
// goes to it unchanged, and every advance of time to the watch.
class NoDiskCharge : public host::Frontend {
public:
    explicit NoDiskCharge(Watch* w) : h_(host::default_headless()), w_(w) {}
    uint64_t now_us() override { return h_.now_us(); }
    void spend_us(uint64_t us) override {
        w_->at(h_.now_us());
        h_.spend_us(us);
    }
    void wait_until_us(uint64_t t) override {
        w_->at(h_.now_us());
        h_.wait_until_us(t);
    }
    void spend_disk_us(uint64_t) override { w_->at(h_.now_us()); }
    void time_point() override { h_.time_point(); }
    void key_awaited() override { h_.key_awaited(); }
    bool input_may_arrive() override { return h_.input_may_arrive(); }

private:
    host::Frontend& h_;
    Watch* w_;
};

// The real-time front-end's client: no window, only the watch.
class WatchClient : public host::RealTimeClient {
public:
    explicit WatchClient(Watch* w) : w_(w) {}
    void on_time(uint64_t now_us) override { w_->at(now_us); }
    uint64_t next_due_us() override { return UINT64_MAX; }

private:
    Watch* w_;
};

// Title screen, Enter; the dialog searches; Enter (Install). The watch ends
// the run at the result screen.
const char* const CLICK_SCRIPT = "wait 10\nkey Enter\nwait 50\nkey Enter\nwait 1000\n";

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the program `state`'s iterations long, in virtual time (real false) or
// real time, and reports the medians of the parts in milliseconds.
void enter_to_result(benchmark::State& state, bool real) {
    host::Script s;
    std::string error;
    if (!host::parse_script(CLICK_SCRIPT, "click.script", &s, &error)) abort();
    const uint64_t enter_us = s.actions[1].due_us;
    std::vector<double> total, before, copy, after;
    for (auto _ : state) {
        Watch w;
        w.enter_us = enter_us;
        NoDiskCharge virtual_time(&w);
        WatchClient client(&w);
        BenchDrives drives(11);
        host::machine_reset();
        drives.map();
        mouseok = 0;
        if (real) {
            host::use_real_time(&client, s);
        } else {
            host::use_headless(s, true);
            host::set_frontend(&virtual_time);
        }
        std::string why = "the program ended before its result screen";
        try {
            program_main();
        } catch (const host::RunAborted& e) {
            why = e.why;
        }
        host::set_frontend(nullptr);
        if (!w.done) {  // the watch ends every run that gets there
            state.SkipWithError(("the run did not reach the result screen: " + why).c_str());
            break;
        }
        state.SetIterationTime((w.result_us - w.enter_us) / 1e6);
        total.push_back((w.result_us - w.enter_us) / 1e3);
        before.push_back((w.first_disk_us - w.enter_us) / 1e3);
        copy.push_back((w.last_disk_us - w.first_disk_us) / 1e3);
        after.push_back((w.result_us - w.last_disk_us) / 1e3);
    }
    state.counters["enter_to_result_ms"] = median(total);
    state.counters["to_copy_ms"] = median(before);
    state.counters["copy_ms"] = median(copy);
    state.counters["to_result_ms"] = median(after);
    host::drives_reset();
}

void BM_enter_to_result_virtual(benchmark::State& state) { enter_to_result(state, false); }
BENCHMARK(BM_enter_to_result_virtual)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_enter_to_result_real(benchmark::State& state) { enter_to_result(state, true); }
BENCHMARK(BM_enter_to_result_real)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
