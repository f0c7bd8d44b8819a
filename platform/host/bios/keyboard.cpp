// The keyboard as DOS sees it: the BIOS type-ahead buffer of 15 keystrokes,
// read a byte at a time (an extended key as 0, then its scan code); and the
// console's standard output.
#include "keyboard.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "device_reset.h"
#include "machine_time.h"
#include "pc.h"

namespace host {

namespace {

constexpr int BUFFER_KEYS = 15;

struct Keystroke {
    uint8_t ascii;
    uint8_t scan;
};
Keystroke buffer[BUFFER_KEYS];
int head = 0;  // the oldest keystroke
int count = 0;
bool scan_pending = false;  // an extended key's ASCII 0 was read; its scan code is next
uint8_t pending_scan = 0;

std::string console;

}  // namespace

bool kb_push(uint8_t ascii, uint8_t scan) {
    if (count == BUFFER_KEYS) return false;
    buffer[(head + count) % BUFFER_KEYS] = {ascii, scan};
    ++count;
    return true;
}

int kb_count() { return count + (scan_pending ? 1 : 0); }

const std::string& stdout_log() { return console; }

void keyboard_reset() {
    head = 0;
    count = 0;
    scan_pending = false;
    console.clear();
}

}  // namespace host

int16_t kb_hit(void) {
    host::note_call(host::PlatformCall::key_test);
    host::spend_us(host::cost::KEY_TEST_US);
    return (host::count > 0 || host::scan_pending) ? 1 : 0;
}

uint8_t kb_read(void) {
    using namespace host;
    note_call(PlatformCall::key_read);
    if (scan_pending) {
        scan_pending = false;
        return pending_scan;
    }
    while (count == 0) {
        key_awaited();
        spend_us(cost::KEY_WAIT_STEP_US);
    }
    Keystroke k = buffer[head];
    head = (head + 1) % BUFFER_KEYS;
    --count;
    if (k.ascii == 0) {
        scan_pending = true;
        pending_scan = k.scan;
    }
    return k.ascii;
}

void con_write(const char* text) {
    host::note_call(host::PlatformCall::console);
    host::console += text;
    fputs(text, stdout);
    fflush(stdout);
}
