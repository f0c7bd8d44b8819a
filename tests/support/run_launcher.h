// Runs build/3dfxwrec as a child process, for tests of whole runs.
#pragma once
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct LauncherResult {
    int exit_code;    // -1 when the launcher did not exit by itself (see err)
    std::string out;  // what it wrote to standard output
    std::string err;  // ... and to standard error
};

// Runs `3dfxwrec --headless ARGS` in folder `cwd` ("" for the test's own).
// With `script`, the text is written to a file that --script names. A run that
// takes longer than a minute is killed. `launcher` names another build of
// 3dfxwrec than the build folder's (an installed one).
LauncherResult run_launcher(const std::vector<std::string>& args,
                            const std::optional<std::string>& script = std::nullopt,
                            const std::string& cwd = "", const std::string& launcher = "");

// The same run, started without waiting for it. With `gate` >= 0 the child
// first waits for a byte from that descriptor: runs started with the read end
// of one pipe (made with O_CLOEXEC) all begin when as many bytes are written.
// `in_child`, when given, runs in the child just before the launcher starts
// (to set a limit on it, for instance); it must not allocate, since the test
// may have other threads at the fork. `env` ("NAME=VALUE") is added to the
// launcher's environment.
struct LauncherRun {
    pid_t pid = -1;
    std::string out_path, err_path, script_path;
    int status = -1;  // the wait status, once launcher_ended has seen the end
};
LauncherRun start_launcher(const std::vector<std::string>& args,
                           const std::optional<std::string>& script = std::nullopt,
                           const std::string& cwd = "", const std::string& launcher = "",
                           int gate = -1, const std::function<void()>& in_child = {},
                           const std::vector<std::string>& env = {});
// Waits for a started run and collects what it wrote.
LauncherResult finish_launcher(LauncherRun& run);
// Whether a started run has ended, without waiting.
bool launcher_ended(LauncherRun& run);
