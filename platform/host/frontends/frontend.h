// A front-end of the model PC: it owns time and feeds input. The headless one
// keeps virtual time and plays a script; the window keeps real time, presents
// frames and pumps events. Each of them is the machine's time source and sees
// every advance of time, which is where it does its work.
#pragma once
#include <stdint.h>

#include "time_source.h"

namespace host {

class Frontend : public TimeSource {
public:
    // False once no input can come any more (a headless run whose script has
    // nothing left), so that a key read that would wait forever can end the run.
    virtual bool input_may_arrive() { return true; }

    // A stop signal, or an end that was asked for, ends the run here.
    void time_point() override;
    // Ends the run when no input may arrive.
    void key_awaited() override;
};

// Installs `f` (not owned; it must outlive its use) as the machine's time
// source. nullptr installs the default headless one (see headless.h), which
// machine_reset installs too.
void set_frontend(Frontend* f);

}  // namespace host
