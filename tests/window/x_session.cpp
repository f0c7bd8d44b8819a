/*
 * Runs a program as a child process on an X display, sends input to its window and compares
 * screenshots with expected pictures. start() comes first: it forks the child, sends its output to
 * two temporary files and looks for the window that the input and screenshot calls then use. Runs
 * share one X server unless a display name was set beforehand. The child's state lives in pid_,
 * which is positive until the child has been reaped; running() and wait_exit() reap it and keep
 * its exit code.
 */
#include "x_session.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scratch_dir.h"

namespace winfix {

namespace {

constexpr int RUN_GUARD_S = 120;  // a run is killed after this, whatever the test does

// mkstemp creates the file as well as choosing its name. The file has to exist already, because
// the child in start() opens it without O_CREAT.
std::string temp_path(const char* what) {
    std::string path = std::string(P_tmpdir) + "/3dfxwrec-window-" + what + "-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd >= 0) close(fd);
    return path;
}

bool is_star_colour(uint32_t c) { return c == 0xAAAAAA || c == 0x555555 || c == 0xFFFFFF; }

}  // namespace

// ---------------------------------------------------------------- pictures

long differing_pixels(const Image& a, const Image& b, const std::vector<Rect>& skip,
                      bool starless) {
    // Two empty pictures also give -1, so wait_for() can't take them for a match.
    if (a.w != b.w || a.h != b.h || a.w == 0) return -1;
    long n = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            bool skipped = false;
            for (const Rect& r : skip) skipped = skipped || r.has(x, y);
            if (skipped) continue;
            uint32_t ca = a.at(x, y), cb = b.at(x, y);
            if (starless) {
                // With starless, 0x555555 against 0x000000 is no difference, while 0x555555
                // against 0xFF0000 still counts as one.
                if (is_star_colour(ca)) ca = 0;
                if (is_star_colour(cb)) cb = 0;
            }
            n += ca != cb;
        }
    return n;
}

// At (10, 10) with scale 2 this gives 8, 8 to 35, 49: one frame pixel of margin to the left and
// above, then 13 by 20 frame pixels from the tip.
Rect pointer_area(int x, int y, int scale) {
    return {x - scale, y - scale, x + 13 * scale - 1, y + 20 * scale - 1};
}

std::string missing_tools() { return support::missing_tools({"Xvfb", "xdotool", "xwd"}); }

// ---------------------------------------------------------------- the shared display

namespace {

struct Server {
    XServer server;
    std::string name;
    std::string error;
    // Set before the attempt, so a failed start isn't repeated: later runs get the same stored
    // error at once.
    bool tried = false;

    void start() {
        tried = true;
        name = server.start(&error);
    }
};

Server& server() {
    static Server s;
    return s;
}

}  // namespace

std::string VirtualDisplay::name(std::string* error) {
    Server& s = server();
    if (!s.tried) s.start();
    if (s.name.empty()) *error = s.error;
    return s.name;
}

// ---------------------------------------------------------------- runs

WindowRun::~WindowRun() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (!out_path_.empty()) unlink(out_path_.c_str());
    if (!err_path_.empty()) unlink(err_path_.c_str());
}

bool WindowRun::start(const std::vector<std::string>& args, const std::string& cwd,
                      const std::map<std::string, std::string>& env, std::string* error) {
    if (display_.empty()) display_ = VirtualDisplay::name(error);
    if (display_.empty()) return false;
    out_path_ = temp_path("out");
    err_path_ = temp_path("err");
    std::vector<std::string> argv = {launcher_};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        int out = open(out_path_.c_str(), O_WRONLY | O_TRUNC);
        int err = open(err_path_.c_str(), O_WRONLY | O_TRUNC);
        // Setup failures end the child with 127, through _exit so that the parent's exit handlers
        // and buffered output don't run a second time here.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        setenv("DISPLAY", display_.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        // Applied last, so a test's env can override DISPLAY or put back the variables removed
        // above.
        for (const auto& kv : env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        // A pending alarm survives execv, so the limit holds even if the test program itself dies
        // or hangs.
        alarm(RUN_GUARD_S);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    if (pid_ < 0) {
        *error = "fork failed";
        return false;
    }
    // "3DfxWrec", or "3DfxWrec: ..." when the title says more (the demo payload).
    if (window_.find(display_, "^3DfxWrec(: .*)?$", 15, [this] { return running(); })) return true;
    *error = "no window named 3DfxWrec appeared; standard error: " + err();
    // The child may still be going here; pid_ stays set so that the destructor or wait_exit() can
    // end it.
    return false;
}

void WindowRun::key(const std::string& keysym) { window_.key(keysym); }
void WindowRun::move(int x, int y) { window_.move(x, y); }
void WindowRun::press(int button) { window_.press(button); }
void WindowRun::release(int button) { window_.release(button); }
// A person's click: the program reads the buttons once a frame.
void WindowRun::click(int x, int y) { window_.click(x, y, 150, 100); }
// A touchpad's tap: press and release within one frame.
void WindowRun::tap(int x, int y) { window_.tap(x, y, 100); }

void WindowRun::resize(int w, int h) {
    window_.xdotool({"windowsize", "--sync", window_.id(), std::to_string(w), std::to_string(h)});
}

void WindowRun::close_window() {
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return;
    Window w = Window(strtoul(window_.id().c_str(), nullptr, 10));
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window.
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    XCloseDisplay(d);
}

void WindowRun::destroy_window() {
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return;
    XDestroyWindow(d, Window(strtoul(window_.id().c_str(), nullptr, 10)));
    // Waits until the server has handled the request, so the window is gone when this returns.
    XSync(d, False);
    XCloseDisplay(d);
}

void WindowRun::kill_client() { window_.kill_client(); }

void WindowRun::signal(int sig) {
    // After the child is reaped pid_ is -1, and kill(-1, sig) would signal every process the user
    // may signal.
    if (pid_ > 0) kill(pid_, sig);
}

bool WindowRun::shot(Image* out, std::string* error) {
    if (window_.grab(out)) return true;
    *error = "no picture of the window (xwd)";
    return false;
}

bool WindowRun::wait_for(const Image& want, const std::vector<Rect>& skip, bool starless,
                         double seconds, Image* last) {
    double deadline = support::now_s() + seconds;
    do {
        std::string error;
        // The picture is checked before the process, so a matching last screenshot counts even if
        // the run has just ended. A size mismatch gives -1, not 0, and is tried again.
        if (shot(last, &error) && differing_pixels(want, *last, skip, starless) == 0) return true;
        if (!running()) return false;
        support::sleep_s(0.1);
    } while (support::now_s() < deadline);
    return false;
}

bool WindowRun::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    // A child ended by a signal has no exit code and is recorded as -1.
    exit_code_ = (r == pid_ && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    // waitpid can reap a child only once; clearing pid_ also keeps later kills away from a reused
    // process number.
    pid_ = -1;
    return false;
}

int WindowRun::wait_exit(double seconds) {
    double deadline = support::now_s() + seconds;
    while (running() && support::now_s() < deadline) support::sleep_s(0.05);
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return -1;
    }
    // Filled in by running() when it reaped the child, so calling this again returns the same
    // code.
    return exit_code_;
}

std::string WindowRun::out() const { return read_host_file(out_path_); }
std::string WindowRun::err() const { return read_host_file(err_path_); }

}  // namespace winfix
