// Runs a command through the shell, for tests that drive other tools.
#pragma once
#include <string>

// The command's standard output; *status gets its exit status (-1 when it did
// not exit by itself).
std::string shell(const std::string& command, int* status = nullptr);
// The command's standard output and error together, without the newlines at
// the end: what to show when it failed.
std::string shell_messages(const std::string& command, int* status = nullptr);
// `s` in single quotes for the shell, any single quote in it escaped.
std::string shell_quoted(const std::string& s);
