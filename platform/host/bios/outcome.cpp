// The result that the program reported, kept for the launcher.
#include "outcome.h"

#include "device_reset.h"
#include "pc.h"

namespace host {

namespace {
int reported = -1;
}  // namespace

int reported_result() { return reported; }
void outcome_reset() { reported = -1; }

}  // namespace host

void report_result(int16_t t) { host::reported = t; }
