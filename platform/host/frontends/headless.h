// The headless front-end: virtual time that moves only when the program
// spends or waits, and input from a script whose commands run as soon as
// time reaches them.
#pragma once
#include <stdint.h>

#include "exit_codes.h"
#include "frontend.h"
#include "script.h"

namespace host {

// Once the script is used up, the program gets this much more time to finish.
constexpr uint64_t SCRIPT_GRACE_US = 2000000;

// Makes the headless front-end current at time 0, playing `script`. With
// `end_after_script`, once the script is used up and SCRIPT_GRACE_US more have
// passed, the run ends (RunAborted, EXIT_SCRIPT_ENDED) with a message that
// says where the program was waiting. Without it the run goes on for as long
// as the program runs, and only a key read with no input left to come ends it.
void use_headless(const Script& script, bool end_after_script);

// The default front-end: headless, no script, open-ended (what machine_reset
// installs).
Frontend& default_headless();

}  // namespace host
