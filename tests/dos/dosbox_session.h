// One run of DOSBox under its own Xvfb display, for the tests of the DOS build:
// drives A: and C: on host folders, a batch file that runs one command and
// writes its exit code to a file, keys, mouse clicks and pictures of the window
// through the shared X harness (tests/support/x_harness.h). Everything that a
// session starts runs in its own process group and is killed when the session ends.
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "x_harness.h"

namespace dosbox {

// The programs that the sessions need, by name, that are not on PATH
// ("" when all are there).
std::string missing_tools();

// The shared harness's picture: the window's client area.
using Picture = support::Image;

// The index of the standard EGA colour nearest to an RGB value.
uint8_t nearest_ega(uint32_t rgb);
// A 640x350 picture as EGA colour indices (empty when the size differs).
std::vector<uint8_t> ega_indices(const Picture& p);

struct Options {
    std::string machine = "ega";  // DOSBox machine type: ega, vgaonly, svga_s3, ...
    int cycles = 30000;           // fixed cycles: the same speed on every host
    int time_limit_s = 120;       // DOSBox is killed after this
    std::string before;           // a command that runs before the command
    std::string after;            // a command that runs once the exit code is kept
    std::string c_image;          // when set: C: is this FAT image (imgmount), not the C folder
};

class Session {
public:
    // `work`: an existing folder for the configuration, the batch file, and
    // the session's HOME. `a_dir` becomes A: (current, where the command runs
    // and RC.TXT and OUT.TXT land), `c_dir` C:.
    Session(std::string work, std::string a_dir, std::string c_dir, Options options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs `command` (e.g. "3DFXWREC.EXE"); with `capture_stdout` its
    // standard output goes to A:\OUT.TXT. False with *error when Xvfb or
    // DOSBox cannot be started or the window does not appear.
    bool start(const std::string& command, bool capture_stdout, std::string* error);

    // Waits until DOSBox exits by itself; false on the time limit.
    bool wait_exit(int seconds);
    bool running();
    // The command's exit code as the batch file wrote it (0..255), or -1.
    int exit_code() const;
    // A:\OUT.TXT as written.
    std::string console() const;

    bool picture(Picture* p);
    // Takes pictures until `done` holds for one (true), or `seconds` pass or
    // DOSBox ends (false); *last is the last picture taken.
    bool wait_for(const std::function<bool(const Picture&)>& done, double seconds, Picture* last);

    // One keystroke by X key name (a, Return, space, Escape, F1, Left, ...).
    bool key(const std::string& name);
    // Moves the host pointer to (x, y) of the window and presses the left
    // button there for 0.3 s.
    bool click(int x, int y);
    // Moves the host pointer to (x, y) of the window.
    bool move(int x, int y);

    const std::string& log_path() const { return log_; }

    // Ends DOSBox at once (SIGKILL), as a power cut ends the PC.
    void cut_power();

private:
    void stop();

    std::string work_, a_, c_;
    Options options_;
    std::string log_;
    support::XServer xvfb_;
    support::XWindow window_;
    pid_t dosbox_ = -1;
    int dosbox_status_ = -1;
};

}  // namespace dosbox
