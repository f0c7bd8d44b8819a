// One harness for the tests that drive a program's window on a virtual X
// display: an Xvfb server of its own, finding a window by its name, keys and
// clicks through xdotool, pictures of the window through xwd, and the check
// for these tools. The window tests (tests/window) and the DOSBox tests
// (tests/dos) both use it.
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace support {

// A picture, 0xRRGGBB a pixel, rows top first.
struct Image {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[size_t(y) * w + x]; }
    bool load_png(const std::string& path, std::string* error);
    bool save_png(const std::string& path, std::string* error = nullptr) const;
};

// The tools of `names` that are not on PATH, with the Debian packages that
// hold them ("" when all are there).
std::string missing_tools(const std::vector<std::string>& names);

// Starts argv (searched on PATH) in a process group of its own, with `env`
// ("NAME=value") added to the environment; it ends when the test program
// ends. Standard output goes into `out_fd` (or /dev/null), standard error is
// appended to `err_path` (or /dev/null); `keep_fd` stays open in it. -1 when
// it cannot be started.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int out_fd = -1, const std::string& err_path = "", int keep_fd = -1);
// Kills the process group of *pid (SIGKILL), reaps its leader, sets *pid to -1.
void kill_group(pid_t* pid);
// Runs a program to its end (at most `seconds`), standard output into *out;
// its exit status, or -1.
int run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                std::string* out, double seconds);

// An X server (Xvfb) of its own, which picks a free display number and names
// it (-displayfd). It ends with the object, by stop(), or with the test program.
class XServer {
public:
    XServer() {}
    ~XServer() { stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    // Starts it with one screen of `screen` (e.g. "1024x768x24"), its
    // messages appended to `log` ("" for none). Its name (":N"), or "" with *error.
    std::string start(std::string* error, const std::string& screen = "1024x768x24",
                      const std::string& log = "");
    void stop();  // SIGTERM, then SIGKILL if it is still there after 2 s
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// One top-level window on a display, driven as from a keyboard and a mouse.
class XWindow {
public:
    // Looks for a window whose name matches the regular expression `pattern`
    // for up to `seconds`, or until `alive` (if given) turns false. Gives it
    // the input focus: without a window manager nothing else does.
    bool find(const std::string& display, const std::string& pattern, double seconds,
              const std::function<bool()>& alive = {});
    const std::string& id() const { return id_; }
    const std::string& display() const { return display_; }

    bool focus();
    // Keystrokes by X key name (a, Return, space, Escape, F1, ctrl+F5, ...),
    // several separated by spaces; `delay_ms` between one and the next.
    bool key(const std::string& names, int delay_ms = 12);
    // The host pointer to (x, y) of the window.
    bool move(int x, int y);
    bool press(int button);  // 1 left, 2 middle, 3 right
    bool release(int button);
    // Moves to (x, y), waits `settle_ms`, presses the left button, holds it
    // `hold_ms` and releases it.
    bool click(int x, int y, int hold_ms, int settle_ms = 0);
    // Moves to (x, y), waits `settle_ms`, then presses and releases the left
    // button at once (as a touchpad's tap).
    bool tap(int x, int y, int settle_ms = 0);
    // Cuts the connection of the window's client to the server.
    bool kill_client();
    // A picture of the window's client area.
    bool grab(Image* out);

    // Runs xdotool with `args` on the display; its output into *out.
    bool xdotool(const std::vector<std::string>& args, std::string* out = nullptr);

private:
    std::string display_, id_;
};

// Seconds of the monotonic clock, and a sleep.
double now_s();
void sleep_s(double s);

}  // namespace support
