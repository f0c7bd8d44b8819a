#include "x_session.h"

#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "png_io.h"

namespace winfix {

namespace {

constexpr int RUN_GUARD_S = 120;  // a run is killed after this, whatever the test does

double seconds_now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void sleep_ms(int ms) { usleep(useconds_t(ms) * 1000); }

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string temp_path(const char* what) {
    std::string path = std::string(P_tmpdir) + "/3dfxwrec-window-" + what + "-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd >= 0) close(fd);
    return path;
}

bool is_star_colour(uint32_t c) { return c == 0xAAAAAA || c == 0x555555 || c == 0xFFFFFF; }

}  // namespace

// ---------------------------------------------------------------- pictures

bool Image::load(const std::string& png, std::string* error) {
    return host::read_png_rgb(png, &rgb, &w, &h, error);
}

uint32_t Image::at(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

long differing_pixels(const Image& a, const Image& b, const std::vector<Rect>& skip,
                      bool starless) {
    if (a.w != b.w || a.h != b.h || a.w == 0) return -1;
    long n = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            bool skipped = false;
            for (const Rect& r : skip) skipped = skipped || r.has(x, y);
            if (skipped) continue;
            uint32_t ca = a.at(x, y), cb = b.at(x, y);
            if (starless) {
                if (is_star_colour(ca)) ca = 0;
                if (is_star_colour(cb)) cb = 0;
            }
            n += ca != cb;
        }
    return n;
}

Rect pointer_area(int x, int y) { return {x - 1, y - 1, x + 12, y + 19}; }

std::string missing_tools() {
    std::string missing;
    for (const char* t : {"Xvfb", "xdotool", "import"}) {
        int status = 0;
        shell(std::string("command -v ") + t + " >/dev/null 2>&1", &status);
        if (status != 0) missing += std::string(missing.empty() ? "" : ", ") + t;
    }
    if (!missing.empty()) missing += " (Debian packages xvfb, xdotool, imagemagick: scripts/deps.sh)";
    return missing;
}

// ---------------------------------------------------------------- the X server

std::string XServer::start(std::string* error) {
    int fds[2];
    if (pipe(fds) != 0) {
        *error = "cannot make a pipe for Xvfb";
        return "";
    }
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // it ends with the test program
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
               "-nolisten", "tcp", "-noreset", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    double deadline = seconds_now() + 15;
    pollfd pfd = {fds[0], POLLIN, 0};
    while (seconds_now() < deadline && number.find('\n') == std::string::npos) {
        if (poll(&pfd, 1, 100) <= 0) continue;
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        *error = "Xvfb did not start (is it installed? Debian package xvfb)";
        stop();
        return "";
    }
    return ":" + number.substr(0, number.find('\n'));
}

void XServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

namespace {

struct Server {
    XServer server;
    std::string name;
    std::string error;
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

std::string WindowRun::tool(const std::string& command) {
    return shell("DISPLAY=" + display_ + " timeout 10 " + command + " 2>/dev/null");
}

bool WindowRun::start(const std::vector<std::string>& args, const std::string& cwd,
                      const std::map<std::string, std::string>& env, std::string* error) {
    if (display_.empty()) display_ = VirtualDisplay::name(error);
    if (display_.empty()) return false;
    out_path_ = temp_path("out");
    err_path_ = temp_path("err");
    std::vector<std::string> argv = {LAUNCHER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        int out = open(out_path_.c_str(), O_WRONLY | O_TRUNC);
        int err = open(err_path_.c_str(), O_WRONLY | O_TRUNC);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        setenv("DISPLAY", display_.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        for (const auto& kv : env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        alarm(RUN_GUARD_S);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    if (pid_ < 0) {
        *error = "fork failed";
        return false;
    }
    double deadline = seconds_now() + 15;
    while (seconds_now() < deadline) {
        std::string found = tool("xdotool search --name '^3DfxWrec$'");
        if (!found.empty()) {
            window_ = found.substr(0, found.find('\n'));
            // Keys go to the window with the focus; there is no window manager to give it.
            tool("xdotool windowfocus " + window_);
            return true;
        }
        if (!running()) break;
        sleep_ms(100);
    }
    *error = "no window named 3DfxWrec appeared; standard error: " + err();
    return false;
}

void WindowRun::key(const std::string& keysym) { tool("xdotool key " + keysym); }

void WindowRun::move(int x, int y) {
    tool("xdotool mousemove --window " + window_ + " " + std::to_string(x) + " " +
         std::to_string(y));
}

void WindowRun::press(int button) { tool("xdotool mousedown " + std::to_string(button)); }
void WindowRun::release(int button) { tool("xdotool mouseup " + std::to_string(button)); }

void WindowRun::click(int x, int y) {
    move(x, y);
    sleep_ms(100);
    press(1);
    sleep_ms(150);  // a person's click: the program reads the buttons once a frame
    release(1);
}

void WindowRun::tap(int x, int y) {
    move(x, y);
    sleep_ms(100);
    tool("xdotool click 1");  // a touchpad's tap: both within one frame
}

void WindowRun::close_window() {
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return;
    Window w = Window(strtoul(window_.c_str(), nullptr, 10));
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    XCloseDisplay(d);
}

void WindowRun::destroy_window() {
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return;
    XDestroyWindow(d, Window(strtoul(window_.c_str(), nullptr, 10)));
    XSync(d, False);
    XCloseDisplay(d);
}

void WindowRun::kill_client() { tool("xdotool windowkill " + window_); }

void WindowRun::signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

bool WindowRun::shot(Image* out, std::string* error) {
    std::string png = temp_path("shot") + ".png";
    tool("import -window " + window_ + " png:" + png);
    bool ok = out->load(png, error);
    unlink(png.c_str());
    unlink(png.substr(0, png.size() - 4).c_str());
    return ok;
}

bool WindowRun::wait_for(const Image& want, const std::vector<Rect>& skip, bool starless,
                         double seconds, Image* last) {
    double deadline = seconds_now() + seconds;
    do {
        std::string error;
        if (shot(last, &error) && differing_pixels(want, *last, skip, starless) == 0) return true;
        if (!running()) return false;
        sleep_ms(100);
    } while (seconds_now() < deadline);
    return false;
}

bool WindowRun::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    exit_code_ = (r == pid_ && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return false;
}

int WindowRun::wait_exit(double seconds) {
    double deadline = seconds_now() + seconds;
    while (running() && seconds_now() < deadline) sleep_ms(50);
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return -1;
    }
    return exit_code_;
}

std::string WindowRun::out() const { return slurp(out_path_); }
std::string WindowRun::err() const { return slurp(err_path_); }

}  // namespace winfix
