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

LauncherResult run_launcher(const std::vector<std::string>& args,
                            const std::optional<std::string>& script, const std::string& cwd,
                            const std::string& launcher) {
    std::vector<std::string> argv = {launcher.empty() ? LAUNCHER_PATH : launcher, "--headless"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string script_path;
    if (script) {
        script_path = temp_file("script");
        std::ofstream(script_path, std::ios::binary) << *script;
        argv.push_back("--script");
        argv.push_back(script_path);
    }
    std::string out_path = temp_file("out"), err_path = temp_file("err");

    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_TRUNC);
        int err = open(err_path.c_str(), O_WRONLY | O_TRUNC);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            fprintf(stderr, "cannot enter %s: %s\n", cwd.c_str(), strerror(errno));
            _exit(127);
        }
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        alarm(RUN_TIMEOUT_S);  // survives exec: a hung run is killed
        execv(cargv[0], cargv.data());
        fprintf(stderr, "cannot start %s: %s\n", cargv[0], strerror(errno));
        _exit(127);
    }
    LauncherResult r{-1, "", ""};
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    r.out = slurp_and_remove(out_path);
    r.err = slurp_and_remove(err_path);
    if (pid < 0) r.err += "fork failed\n";
    else if (WIFSIGNALED(status)) r.err += "launcher killed by signal " + std::to_string(WTERMSIG(status)) + "\n";
    if (!script_path.empty()) unlink(script_path.c_str());
    return r;
}
