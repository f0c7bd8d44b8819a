// Helpers for runs of build/3dfxwrec in its window on a virtual X display
// (Xvfb), driven as a user would, and looked at through pictures of the
// window, all through the shared X harness (tests/support/x_harness.h).
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "x_harness.h"

namespace winfix {

// The shared harness's picture and X server.
using Image = support::Image;
using XServer = support::XServer;

// A rectangle left out of a comparison (the mouse pointer), both corners included.
struct Rect {
    int x1, y1, x2, y2;
    bool has(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// How many pixels of `a` and `b` differ outside `skip`. With `starless`, the
// star colours (light grey, dark grey, white) count as black on both sides.
// Pictures of different sizes differ everywhere (-1).
long differing_pixels(const Image& a, const Image& b, const std::vector<Rect>& skip = {},
                      bool starless = false);

// Where the pointer's arrow may cover the picture when its tip is at (x, y),
// in a picture of `scale` window pixels for each of the frame's.
Rect pointer_area(int x, int y, int scale = 1);

// The programs these tests need; "" when all are there, else which are missing.
std::string missing_tools();

// A virtual X display, started for the test program and ended with it.
class VirtualDisplay {
public:
    // The display's name (":N"), starting the server on first use; "" with
    // *error when it cannot be started.
    static std::string name(std::string* error);
};

// One run of the launcher in its window.
class WindowRun {
public:
    WindowRun() {}
    ~WindowRun();  // a run still going is killed
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    // The display that start() uses instead of the shared virtual one.
    void use_display(const std::string& name) { display_ = name; }
    // The launcher that start() runs instead of the build folder's.
    void use_launcher(const std::string& path) { launcher_ = path; }

    // Starts 3dfxwrec ARGS in `cwd` on the virtual display, with the extra
    // environment `env`, and waits for its window. False with *error otherwise.
    bool start(const std::vector<std::string>& args, const std::string& cwd,
               const std::map<std::string, std::string>& env, std::string* error);

    // Input through the X server, as from a keyboard and a mouse.
    void key(const std::string& keysym);  // e.g. "Return", "ctrl+F5"
    void move(int x, int y);              // the host pointer, in window coordinates
    void press(int button);               // 1 left, 2 middle, 3 right
    void release(int button);
    void click(int x, int y);  // move, press, hold 150 ms, release
    void tap(int x, int y);    // move, then press and release at once
    // The window's size, set as another client would.
    void resize(int w, int h);
    // What the window manager sends when the user closes the window.
    void close_window();
    // Another X client destroys the window (XDestroyWindow).
    void destroy_window();
    // Another X client cuts the run's connection to the server (xdotool windowkill).
    void kill_client();
    void signal(int sig);

    // A screenshot of the window.
    bool shot(Image* out, std::string* error);
    // Takes screenshots until `want` matches (differing_pixels == 0 with the
    // given options) or `seconds` have passed; *last is the last screenshot.
    bool wait_for(const Image& want, const std::vector<Rect>& skip, bool starless, double seconds,
                  Image* last);

    // Waits for the process to end; its exit code, or -1 (it is then killed).
    int wait_exit(double seconds);
    bool running();
    pid_t pid() const { return pid_; }

    std::string out() const;  // its standard output so far
    std::string err() const;  // ... and standard error

private:
    pid_t pid_ = -1;
    int exit_code_ = -1;
    std::string display_, out_path_, err_path_;
    support::XWindow window_;
    std::string launcher_ = LAUNCHER_PATH;
};

}  // namespace winfix
