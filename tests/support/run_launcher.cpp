#include "run_launcher.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

constexpr unsigned RUN_TIMEOUT_S = 60;

std::string temp_file(const char* what) {
    std::string path = std::string(P_tmpdir) + "/3dfxwrec-" + what + "-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) return "";
    close(fd);
    return path;
}

std::string slurp_and_remove(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    unlink(path.c_str());
    return s.str();
}

}  // namespace

LauncherRun start_launcher(const std::vector<std::string>& args,
                           const std::optional<std::string>& script, const std::string& cwd,
                           const std::string& launcher, int gate,
                           const std::function<void()>& in_child,
                           const std::vector<std::string>& env) {
    std::vector<std::string> argv = {launcher.empty() ? LAUNCHER_PATH : launcher, "--headless"};
    argv.insert(argv.end(), args.begin(), args.end());
    LauncherRun run;
    if (script) {
        run.script_path = temp_file("script");
        std::ofstream(run.script_path, std::ios::binary) << *script;
        argv.push_back("--script");
        argv.push_back(run.script_path);
    }
    run.out_path = temp_file("out");
    run.err_path = temp_file("err");

    // Everything the child needs is made before the fork: other threads of
    // the test may hold the allocator's lock at that moment.
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> environment = env;
    for (char** e = environ; *e; ++e) {
        const char* eq = strchr(*e, '=');
        const size_t name = eq ? size_t(eq - *e) + 1 : strlen(*e);
        bool replaced = false;
        for (const std::string& add : env) replaced |= add.compare(0, name, *e, name) == 0;
        if (!replaced) environment.push_back(*e);
    }
    std::vector<char*> cenv;
    for (std::string& e : environment) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    run.pid = fork();
    if (run.pid == 0) {
        int out = open(run.out_path.c_str(), O_WRONLY | O_TRUNC);
        int err = open(run.err_path.c_str(), O_WRONLY | O_TRUNC);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            fprintf(stderr, "cannot enter %s: %s\n", cwd.c_str(), strerror(errno));
            _exit(127);
        }
        char go;
        if (gate >= 0)
            while (read(gate, &go, 1) < 0 && errno == EINTR) {
            }
        if (in_child) in_child();
        alarm(RUN_TIMEOUT_S);  // survives exec: a hung run is killed
        execve(cargv[0], cargv.data(), cenv.data());
        fprintf(stderr, "cannot start %s: %s\n", cargv[0], strerror(errno));
        _exit(127);
    }
    return run;
}

bool launcher_ended(LauncherRun& run) {
    if (run.pid <= 0 || run.status != -1) return true;
    int status = 0;
    if (waitpid(run.pid, &status, WNOHANG) != run.pid) return false;
    // A child can be waited for only once, so the status is kept for finish_launcher.
    run.status = status;
    return true;
}

LauncherResult finish_launcher(LauncherRun& run) {
    LauncherResult r{-1, "", ""};
    int status = run.status;
    // Blocks until the child ends unless its status is already known, so the output files are
    // complete when they are read below.
    bool waited = run.pid > 0 && (status != -1 || waitpid(run.pid, &status, 0) == run.pid);
    if (waited && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    r.out = slurp_and_remove(run.out_path);
    r.err = slurp_and_remove(run.err_path);
    if (run.pid < 0)
        r.err += "fork failed\n";
    else if (waited && WIFSIGNALED(status))
        r.err += "launcher killed by signal " + std::to_string(WTERMSIG(status)) + "\n";
    if (!run.script_path.empty()) unlink(run.script_path.c_str());
    run.pid = -1;
    return r;
}

LauncherResult run_launcher(const std::vector<std::string>& args,
                            const std::optional<std::string>& script, const std::string& cwd,
                            const std::string& launcher) {
    LauncherRun run = start_launcher(args, script, cwd, launcher);
    return finish_launcher(run);
}
