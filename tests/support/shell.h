// Runs a command through the shell, for tests that drive other tools.
#pragma once
#include <string>

// The command's standard output; *status gets its exit status (-1 when it did
// not exit by itself).
std::string shell(const std::string& command, int* status = nullptr);
