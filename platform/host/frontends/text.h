// Small helpers for the text that users write (scripts, configuration files)
// and the sentences that answer them.
#pragma once
#include <string>
#include <vector>

namespace host {

// `s` without the blanks (spaces, tabs, carriage returns) at either end.
std::string trim(const std::string& s);

// "a", "a and b", "a, b and c".
std::string join_with_and(const std::vector<std::string>& items);

}  // namespace host
