// The line that ends a run in the window at the result screen, however the
// screen was left: a key, or the window closed or destroyed there.
#pragma once
#include <string>

namespace host {

// "WHAT at the result screen; " and how the installation ended, as the
// program reported it (reported_result() >= 0).
std::string result_screen_end(const std::string& what);

}  // namespace host
