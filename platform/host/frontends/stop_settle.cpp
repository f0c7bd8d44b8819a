/*
 * Holds one settling callback and runs it on request, absorbing a RunAborted it throws.
 */
#include "stop_settle.h"

#include "frontend.h"
#include "run_control.h"

namespace host {
namespace {

void (*stop_settle)() = nullptr;

}  // namespace

void set_stop_settle(void (*settle)()) { stop_settle = settle; }

void settle_stopped_run() {
    if (!stop_settle) return;
    // The previous front-end is not put back afterwards.
    set_frontend(nullptr);
    try {
        stop_settle();
    } catch (const RunAborted&) {
    }
}

}  // namespace host
