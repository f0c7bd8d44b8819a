// What a game directory holds of an earlier run, read by the program's own
// rules (install_leftover, install_why), for the launcher's words.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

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

// The installer's own names (WRNEWnnn.$$$, WROLDnnn.$$$) in the directories
// of the ten targets below `dir`, as DOS names: what runs left that no
// journal lists, when there is none.
std::vector<std::string> own_names_left(const std::string& dir);

// What such a file is and what to do with it, as a sentence.
std::string own_name_sentence(const std::string& dos_name);

}  // namespace host
