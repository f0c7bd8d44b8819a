// Small helpers for the text that users write (scripts, configuration files)
// and the sentences that answer them.
#pragma once
#include <string>
#include <vector>

namespace host {

// `s` without the blanks (spaces, tabs, carriage returns) at either end.
std::string trim(const std::string& s);

// Reads the text file or pipe `path` whole, a line at a time, so that
// neither a line nor the whole grows past its limit. `kind` names it in the
// sentence that *error gets when it cannot ("script": "cannot read the script
// PATH: ...", "PATH:7: the line is longer than 4096 bytes; is this a script?").
bool read_small_text(const std::string& path, const std::string& kind, size_t line_limit,
                     size_t size_limit, std::string* out, std::string* error);

// The folder part of host path `path`, `fallback` when it names no folder.
// Windows takes \ as well as / between folders.
std::string folder_of(const std::string& path, const std::string& fallback);

// "a", "a and b", "a, b and c".
std::string join_with_and(const std::vector<std::string>& items);

}  // namespace host
