// A front-end of the model PC: it owns time and feeds input. The headless one
// keeps virtual time and plays a script; the window keeps real time, presents
// frames and pumps events. Each of them sees every advance of time, which is
// where it does its work.
#pragma once
#include <stdint.h>

namespace host {

class Frontend {
public:
    virtual ~Frontend() {}

    // Microseconds since the machine was switched on.
    virtual uint64_t now_us() = 0;
    // The operation in progress costs `us`.
    virtual void spend_us(uint64_t us) = 0;
    // Time moves on to t (if it is not there yet).
    virtual void wait_until_us(uint64_t t) = 0;
    // A disk transfer that the model charges `us` for.
    virtual void spend_disk_us(uint64_t us) { spend_us(us); }

    // False once no input can come any more (a headless run whose script has
    // nothing left), so that a key read that would wait forever can end the run.
    virtual bool input_may_arrive() { return true; }
};

// The front-end in use. Until one is set, and after machine_reset, it is the
// headless one without a script.
Frontend& frontend();
// Installs `f` (not owned; it must outlive its use). nullptr installs the
// default headless one again.
void set_frontend(Frontend* f);

}  // namespace host
