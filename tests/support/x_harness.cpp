/*
 * Runs an X server and command-line tools as child processes, and drives a window through them.
 * spawn puts each child into a process group of its own, which kill_group ends as a whole;
 * run_program adds captured output and a time limit. XServer::start yields the display name that
 * XWindow::find needs, and find stores the display and window id that the other window calls use.
 * grab turns the output of xwd into an Image, one 0xRRGGBB value a pixel.
 */
#include "x_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "png_file.h"

namespace support {

// The monotonic clock does not jump when the system time is set, so the deadlines computed from it
// hold.
double now_s() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// 1.25 becomes 1 s and 250000000 ns. A signal can end the sleep early, and the rest is not made
// up.
void sleep_s(double s) {
    timespec t;
    t.tv_sec = time_t(s);
    t.tv_nsec = long((s - double(t.tv_sec)) * 1e9);
    nanosleep(&t, nullptr);
}

namespace {

bool on_path(const std::string& name) {
    const char* path = getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// The casts through uint8_t keep a byte of 0x80 or more from being sign-extended into the higher
// bits.
uint32_t be32(const std::string& d, size_t at) {
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 |
           uint32_t(uint8_t(d[at + 2])) << 8 | uint32_t(uint8_t(d[at + 3]));
}

// The number of zero bits below the mask: 0xFF0000 gives 16. A zero mask gives 0, as the loop
// would not end on it otherwise.
int shift_of(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}

// An XWD file of a TrueColor window in ZPixmap format with 32 bits a pixel,
// as xwd writes it for Xvfb's 24-bit screen.
bool parse_xwd(const std::string& d, Image* p) {
    // The last header field read below ends at byte 80, so this test keeps be32 inside the data.
    if (d.size() < 100) return false;
    uint32_t header_size = be32(d, 0), format = be32(d, 8), width = be32(d, 16),
             height = be32(d, 20), byte_order = be32(d, 28), bpp = be32(d, 44),
             bytes_per_line = be32(d, 48), red = be32(d, 56), green = be32(d, 60),
             blue = be32(d, 64), ncolors = be32(d, 76);
    if (format != 2 || bpp != 32 || width == 0 || height == 0) return false;
    // The colour table, 12 bytes an entry, lies between the header and the pixels.
    size_t data = size_t(header_size) + size_t(ncolors) * 12;
    if (d.size() < data + size_t(bytes_per_line) * height) return false;
    p->w = int(width);
    p->h = int(height);
    p->rgb.assign(size_t(width) * height, 0);
    int rs = shift_of(red), gs = shift_of(green), bs = shift_of(blue);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Rows start bytes_per_line apart, which may be more than width * 4.
            size_t o = data + size_t(y) * bytes_per_line + size_t(x) * 4;
            const uint8_t* b = reinterpret_cast<const uint8_t*>(d.data() + o);
            // Byte order 0 means least significant byte first: the bytes 33 22 11 00 give
            // 0x00112233, from which a red mask of 0xFF0000 takes 0x11.
            uint32_t v = byte_order == 0 ? uint32_t(b[0]) | uint32_t(b[1]) << 8 |
                                               uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24
                                         : uint32_t(b[3]) | uint32_t(b[2]) << 8 |
                                               uint32_t(b[1]) << 16 | uint32_t(b[0]) << 24;
            uint32_t r8 = ((v & red) >> rs) & 0xFF, g8 = ((v & green) >> gs) & 0xFF,
                     b8 = ((v & blue) >> bs) & 0xFF;
            p->rgb[size_t(y) * width + x] = r8 << 16 | g8 << 8 | b8;
        }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- pictures

bool Image::load_png(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!support::read_png_rgb(path, &bytes, &w, &h, error)) return false;
    rgb.resize(bytes.size() / 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    return true;
}

bool Image::save_png(const std::string& path, std::string* error) const {
    std::vector<uint8_t> bytes;
    bytes.reserve(rgb.size() * 3);
    for (uint32_t v : rgb)
        bytes.insert(bytes.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    std::string ignored;
    return support::write_png_rgb(path, bytes.data(), w, h, error ? error : &ignored);
}

// ---------------------------------------------------------------- tools and processes

std::string missing_tools(const std::vector<std::string>& names) {
    static const std::map<std::string, std::string> package = {
        {"Xvfb", "xvfb"}, {"xdotool", "xdotool"}, {"xwd", "x11-apps"}, {"dosbox", "dosbox"}};
    std::string missing, packages;
    for (const std::string& t : names) {
        if (on_path(t)) continue;
        missing += (missing.empty() ? "" : ", ") + t;
        auto p = package.find(t);
        if (p != package.end()) packages += (packages.empty() ? "" : ", ") + p->second;
    }
    if (!missing.empty())
        missing += " (Debian packages " + packages + ": scripts/deps.sh installs them)";
    return missing;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd,
            const std::string& err_path, int keep_fd) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // Parent and child both set the group, so it exists whichever of them runs first;
        // kill_group depends on it.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // it ends with the test program
        int null = open("/dev/null", O_RDWR);
        int err =
            err_path.empty() ? null : open(err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(null, 0);
        dup2(out_fd >= 0 ? out_fd : null, 1);
        dup2(err >= 0 ? err : null, 2);
        // Comes after the dup2 calls, which still need the originals. A pipe end left open here
        // would keep its reader from seeing the end of the output.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keep_fd) close(fd);
        // putenv keeps the pointer it is given, hence the copy.
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> cargv;
        for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
        cargv.push_back(nullptr);
        execvp(cargv[0], cargv.data());
        // _exit skips the exit handlers and the stdio buffers inherited from the test program. 127
        // is also what a shell returns for a command not found.
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

// The signal goes to the whole group, but only the direct child is waited for. Setting *pid to -1
// makes a second call do nothing.
void kill_group(pid_t* pid) {
    if (*pid <= 0) return;
    kill(-*pid, SIGKILL);
    waitpid(*pid, nullptr, 0);
    *pid = -1;
}

// Returns -1 when the program cannot be started, runs out of time or dies from a signal. On a
// timeout *out is left as it was.
int run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                std::string* out, double seconds) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = spawn(argv, env, fds[1], "");
    // While the parent holds a write end, read would never report the end of the output.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    std::string text;
    double end = now_s() + seconds;
    char buf[4096];
    for (;;) {
        double left = end - now_s();
        if (left <= 0) break;
        pollfd pfd = {fds[0], POLLIN, 0};
        // The added millisecond rounds up: with 0.0004 s left the timeout is 1, not 0, so the loop
        // does not spin.
        if (poll(&pfd, 1, int(left * 1000) + 1) <= 0) break;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, size_t(n));
    }
    close(fds[0]);
    int status = -1;
    // A program may close its output before it ends, so the wait is polled too, against the same
    // deadline as the reading.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (now_s() > end) {
            kill_group(&pid);
            return -1;
        }
        sleep_s(0.01);
    }
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---------------------------------------------------------------- the X server

std::string XServer::start(std::string* error, const std::string& screen, const std::string& log) {
    stop();
    int fds[2];
    if (pipe(fds) != 0) {
        *error = "cannot make a pipe for Xvfb";
        return "";
    }
    // With -displayfd the server picks a free display itself and writes its number and a newline
    // to the descriptor, which is why spawn must keep that one open.
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                  "tcp", "-noreset"},
                 {}, -1, log, fds[1]);
    // With this copy closed, a server that dies ends the pipe, and the loop below stops at once
    // and not after 20 seconds.
    close(fds[1]);
    std::string number;
    double end = now_s() + 20;
    // The number may arrive in pieces; only the newline shows that it is complete. "99\n" becomes
    // ":99".
    while (pid_ > 0 && number.find('\n') == std::string::npos && now_s() < end) {
        pollfd pfd = {fds[0], POLLIN, 0};
        if (poll(&pfd, 1, 200) <= 0) continue;
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        *error =
            "Xvfb did not start (Debian package xvfb" + (log.empty() ? "" : "; see " + log) + ")";
        stop();
        return "";
    }
    name_ = ":" + number.substr(0, number.find('\n'));
    return name_;
}

void XServer::stop() {
    if (pid_ > 0) {
        // SIGTERM lets the server remove its lock file and socket. SIGKILL follows only if it
        // still runs after 2 seconds.
        kill(-pid_, SIGTERM);
        double end = now_s() + 2;
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (now_s() > end) {
                kill_group(&pid_);
                break;
            }
            sleep_s(0.01);
        }
    }
    pid_ = -1;
    name_.clear();
}

// ---------------------------------------------------------------- windows

bool XWindow::xdotool(const std::vector<std::string>& args, std::string* out) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, {"DISPLAY=" + display_}, out, 10) == 0;
}

// Searches every 0.1 s until a window's name matches, the time is up or alive, if given, returns
// false. Of several matches the first one listed is taken, and the result is that of giving it the
// focus.
bool XWindow::find(const std::string& display, const std::string& pattern, double seconds,
                   const std::function<bool()>& alive) {
    display_ = display;
    id_.clear();
    double end = now_s() + seconds;
    while (now_s() < end) {
        std::string out;
        if (xdotool({"search", "--name", pattern}, &out) && !out.empty()) {
            id_ = out.substr(0, out.find('\n'));
            return focus();
        }
        if (alive && !alive()) return false;
        sleep_s(0.1);
    }
    return false;
}

bool XWindow::focus() { return xdotool({"windowfocus", "--sync", id_}); }

// Names are separated by blanks and sent in order: "Down Return" becomes two key arguments of one
// xdotool call.
bool XWindow::key(const std::string& names, int delay_ms) {
    std::vector<std::string> args = {"key", "--delay", std::to_string(delay_ms)};
    std::istringstream words(names);
    std::string name;
    while (words >> name) args.push_back(name);
    return xdotool(args);
}

bool XWindow::move(int x, int y) {
    return xdotool({"mousemove", "--window", id_, std::to_string(x), std::to_string(y)});
}

// Neither press nor release names a place: they act where the pointer is, so move has to come
// first.
bool XWindow::press(int button) { return xdotool({"mousedown", std::to_string(button)}); }
bool XWindow::release(int button) { return xdotool({"mouseup", std::to_string(button)}); }

// Press and release are separate calls with hold_ms between them, whereas tap leaves both to a
// single xdotool click. The settle time lets the program notice the new pointer position before
// the button goes down.
bool XWindow::click(int x, int y, int hold_ms, int settle_ms) {
    if (!move(x, y)) return false;
    sleep_s(settle_ms / 1000.0);
    if (!press(1)) return false;
    sleep_s(hold_ms / 1000.0);
    return release(1);
}

bool XWindow::tap(int x, int y, int settle_ms) {
    if (!move(x, y)) return false;
    sleep_s(settle_ms / 1000.0);
    return xdotool({"click", "1"});
}

bool XWindow::kill_client() { return xdotool({"windowkill", id_}); }

bool XWindow::grab(Image* out) {
    if (id_.empty()) return false;
    std::string data;
    if (run_program({"xwd", "-silent", "-id", id_}, {"DISPLAY=" + display_}, &data, 10) != 0)
        return false;
    return parse_xwd(data, out);
}

}  // namespace support
