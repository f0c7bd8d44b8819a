// What a game directory holds of an earlier run, read by the program's own
// rules (install_leftover, install_why), for the launcher's words.
#pragma once
#include <stdint.h>

#include <string>

namespace host {

// The phase letter of the journal in game directory `dir` (X:\PATH), '?' for
// one that is not the installer's, 0 for none; *asides (when given) = the old
// files that it lists still aside.
char journal_in(const std::string& dir, uint16_t* asides = nullptr);

// The file that stopped the last copy or its settle (install_why), "" for none.
std::string blocking_file();

// What the next run does with a journal of `phase` in `dir`, as a sentence:
// "... is left by a run that stopped while it wrote its new files; the next
// run undoes it before its own copy."
std::string leftover_sentence(const std::string& dir, char phase, uint16_t asides);

}  // namespace host
