// The line that ends a run in the window at the result screen, however the
// screen was left: a key, or the window closed or destroyed there.
#pragma once
#include <string>

namespace host {

// How the installation ended, by the result code that the program reported:
// "the installation completed", ...
std::string how_it_ended(int result);

// "WHAT at the result screen; " and how the installation ended, as the
// program reported it (reported_result() >= 0).
std::string result_screen_end(const std::string& what);

}  // namespace host
