// The outcome of an unattended run, as one line or as one JSON object, on
// the stream that the launcher keeps for it.
#pragma once
#include <stdio.h>

#include <string>
#include <vector>

namespace host {

struct RunOutcome {
    int code = 0;
    std::string ending;       // the line's first words, which stay the same from release to release
    std::string line;         // the whole line, starting with `ending`
    std::string dos_target;   // X:\PATH, "" when none was reached
    std::string host_target;  // its host folder, "" when it does not resolve
    std::vector<std::string> placed;  // the payload files in place, as DOS names
    bool demo = false;                // the installer carries the stand-in payload
};

// Where the outcome goes: standard output unless the launcher moved it.
void set_outcome_stream(FILE* f);

// Prints the line, or with `json` the object:
// {"code":N,"ending":"...","line":"...","dos_target":"...","host_target":"...",
//  "files":["..."],"demo":false}
void print_outcome(const RunOutcome& o, bool json);

// `s` as a JSON string, quotes included: a control character as \u00XX, a
// byte that is no UTF-8 as \uDCXX (XX the byte).
std::string json_string(const std::string& s);

// `s` for a terminal: a control character, a byte that is no UTF-8 and a
// backslash before an x as \xNN (NN the byte in hex); all else as it is.
std::string visible_text(const std::string& s);

}  // namespace host
