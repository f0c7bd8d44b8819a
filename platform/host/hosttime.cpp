#include "hosttime.h"
// Stub: to be written.
namespace host {
static uint64_t t;
uint64_t now_us() { return t; }
void spend_us(uint64_t us) { t += us; }
void wait_until_us(uint64_t when) { if (when > t) t = when; }
}
