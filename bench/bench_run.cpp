// How fast the model runs the program: virtual seconds emulated per CPU
// second, for a whole headless run (title screen, search, copy, result
// screen) and for the title screen's star frames alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "bench_drives.h"
#include "dos_fs.h"
#include "ega.h"
#include "gui.h"
#include "headless.h"
#include "machine_time.h"
#include "install.h"
#include "mouse.h"
#include "pc.h"
#include "run_control.h"
#include "script.h"
#include "video.h"

int program_main();

namespace {

host::Script script(const std::string& text) {
    host::Script s;
    std::string error;
    if (!host::parse_script(text, "bench.script", &s, &error)) abort();
    return s;
}

// Reports virtual seconds per CPU second, and CPU milliseconds per virtual second.
void report(benchmark::State& state, double virtual_s) {
    state.counters["virtual_s_per_cpu_s"] =
        benchmark::Counter(virtual_s, benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_virtual_s"] = benchmark::Counter(
        virtual_s / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Title for 1 s, Enter; the dialog searches; Enter; the copy; result screen
// for 1 s after it.
void BM_whole_run(benchmark::State& state) {
    BenchDrives drives(13);
    host::Script s = script("wait 70\nkey Enter\nwait 40\nkey Enter\nwait 350\nkey Enter\n");
    double virtual_s = 0;
    for (auto _ : state) {
        host::machine_reset();
        drives.map();
        mouseok = 0;
        host::use_headless(s, true);
        int code = program_main();
        if (code != 0) state.SkipWithError("the run did not end with code 0");
        virtual_s += host::now_us() / 1e6;
    }
    report(state, virtual_s);
}
BENCHMARK(BM_whole_run)->Unit(benchmark::kMillisecond);

// The title screen for 10 virtual seconds: its drawing once, then star frames.
void BM_title_star_frames(benchmark::State& state) {
    host::Script s = script("wait 700\nkey Enter\n");
    double virtual_s = 0;
    for (auto _ : state) {
        host::machine_reset();
        mouseok = 0;
        host::use_headless(s, true);
        setmode(16);
        setega(0);
        startmouse();
        showmouse();
        intro_screen();
        virtual_s += host::now_us() / 1e6;
    }
    report(state, virtual_s);
}
BENCHMARK(BM_title_star_frames)->Unit(benchmark::kMillisecond);

}  // namespace
