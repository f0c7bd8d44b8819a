#include "dosbox_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "display.h"
#include "png_io.h"

namespace dosbox {

namespace {

double now_s() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void sleep_s(double s) {
    timespec t;
    t.tv_sec = time_t(s);
    t.tv_nsec = long((s - double(t.tv_sec)) * 1e9);
    nanosleep(&t, nullptr);
}

bool on_path(const std::string& name) {
    const char* path = getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// Starts argv in a process group of its own, with `env` added to the
// environment; standard output into `out_fd` (or /dev/null), standard error
// into `err_path` (or /dev/null). `keep_fd` stays open in the child.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd,
            const std::string& err_path, int keep_fd = -1) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        setpgid(0, 0);
        int null = open("/dev/null", O_RDWR);
        int err = err_path.empty() ? null : open(err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(null, 0);
        dup2(out_fd >= 0 ? out_fd : null, 1);
        dup2(err >= 0 ? err : null, 2);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keep_fd) close(fd);
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> cargv;
        for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
        cargv.push_back(nullptr);
        execvp(cargv[0], cargv.data());
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

// Kills a process group and reaps its leader.
void kill_group(pid_t* pid) {
    if (*pid <= 0) return;
    kill(-*pid, SIGKILL);
    waitpid(*pid, nullptr, 0);
    *pid = -1;
}

std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

uint32_t be32(const std::string& d, size_t at) {
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 |
           uint32_t(uint8_t(d[at + 2])) << 8 | uint32_t(uint8_t(d[at + 3]));
}

int shift_of(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}

// An XWD file of a TrueColor window in ZPixmap format with 32 bits a pixel,
// as xwd writes it for Xvfb's 24-bit screen.
bool parse_xwd(const std::string& d, Picture* p) {
    if (d.size() < 100) return false;
    uint32_t header_size = be32(d, 0), format = be32(d, 8), width = be32(d, 16),
             height = be32(d, 20), byte_order = be32(d, 28), bpp = be32(d, 44),
             bytes_per_line = be32(d, 48), red = be32(d, 56), green = be32(d, 60),
             blue = be32(d, 64), ncolors = be32(d, 76);
    if (format != 2 || bpp != 32 || width == 0 || height == 0) return false;
    size_t data = size_t(header_size) + size_t(ncolors) * 12;
    if (d.size() < data + size_t(bytes_per_line) * height) return false;
    p->w = int(width);
    p->h = int(height);
    p->rgb.assign(size_t(width) * height, 0);
    int rs = shift_of(red), gs = shift_of(green), bs = shift_of(blue);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            size_t o = data + size_t(y) * bytes_per_line + size_t(x) * 4;
            const uint8_t* b = reinterpret_cast<const uint8_t*>(d.data() + o);
            uint32_t v = byte_order == 0 ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                               uint32_t(b[3]) << 24
                                         : uint32_t(b[3]) | uint32_t(b[2]) << 8 | uint32_t(b[1]) << 16 |
                                               uint32_t(b[0]) << 24;
            uint32_t r8 = ((v & red) >> rs) & 0xFF, g8 = ((v & green) >> gs) & 0xFF,
                     b8 = ((v & blue) >> bs) & 0xFF;
            p->rgb[size_t(y) * width + x] = r8 << 16 | g8 << 8 | b8;
        }
    return true;
}

// The batch file: the command, then its exit code into RC.TXT. ERRORLEVEL n
// holds for every code of n or more, so the tests go from 255 down and jump
// to the first that holds. (DOSBox opens a redirection before it looks at the
// condition, so "IF ... ECHO n > file" would empty the file when false.)
std::string batch(const std::string& command, bool capture_stdout, const std::string& before,
                  const std::string& after) {
    std::string b = "@ECHO OFF\r\n" + (before.empty() ? "" : before + "\r\n");
    b += command + (capture_stdout ? " > A:\\OUT.TXT" : "") + "\r\n";
    for (int n = 255; n >= 0; --n)
        b += "IF ERRORLEVEL " + std::to_string(n) + " GOTO E" + std::to_string(n) + "\r\n";
    for (int n = 0; n < 256; ++n)
        b += ":E" + std::to_string(n) + "\r\nECHO " + std::to_string(n) + " > A:\\RC.TXT\r\nGOTO END\r\n";
    b += ":END\r\n" + (after.empty() ? "" : after + "\r\n") + "EXIT\r\n";
    return b;
}

std::string config(const Options& o, const std::string& a, const std::string& c) {
    std::ostringstream s;
    s << "[sdl]\nfullscreen=false\noutput=surface\nautolock=false\nsensitivity=100\n"
         "waitonerror=false\nusescancodes=false\npriority=normal,normal\n"
      << "[dosbox]\nmachine=" << o.machine << "\nmemsize=4\n"
      << "[render]\nframeskip=0\naspect=false\nscaler=none\n"
      << "[cpu]\ncore=normal\ncputype=auto\ncycles=fixed " << o.cycles << "\n"
      << "[mixer]\nnosound=true\n"
      << "[midi]\nmpu401=none\nmididevice=none\n"
      << "[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
      << "[speaker]\npcspeaker=true\ntandy=off\ndisney=false\n"
      << "[joystick]\njoysticktype=none\n"
      << "[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n"
      << "[dos]\nxms=false\nems=false\numb=false\nkeyboardlayout=none\n"
      << "[ipx]\nipx=false\n"
      << "[autoexec]\nmount a \"" << a << "\"\nmount c \"" << c << "\"\na:\nRUN.BAT\n";
    return s.str();
}

}  // namespace

std::string missing_tools() {
    std::string missing;
    for (const char* t : {"Xvfb", "dosbox", "xdotool", "xwd"})
        if (!on_path(t)) missing += std::string(missing.empty() ? "" : ", ") + t;
    return missing;
}

uint8_t nearest_ega(uint32_t rgb) {
    uint8_t best = 0;
    long best_d = -1;
    for (uint8_t c = 0; c < 16; ++c) {
        uint32_t e = host::ega_colour_rgb(host::EGA_DEFAULT_PALETTE[c]);
        long dr = long(e >> 16) - long(rgb >> 16 & 0xFF), dg = long(e >> 8 & 0xFF) - long(rgb >> 8 & 0xFF),
             db = long(e & 0xFF) - long(rgb & 0xFF);
        long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) best = c, best_d = d;
    }
    return best;
}

std::vector<uint8_t> ega_indices(const Picture& p) {
    if (p.w != 640 || p.h != 350) return {};
    std::vector<uint8_t> out(p.rgb.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = nearest_ega(p.rgb[i]);
    return out;
}

bool save_png(const Picture& p, const std::string& path) {
    std::vector<uint8_t> rgb;
    for (uint32_t v : p.rgb) rgb.insert(rgb.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    std::string error;
    return host::write_png_rgb(path, rgb.data(), p.w, p.h, &error);
}

int run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                std::string* out, double seconds) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = spawn(argv, env, fds[1], "");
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
        if (poll(&pfd, 1, int(left * 1000) + 1) <= 0) break;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, size_t(n));
    }
    close(fds[0]);
    int status = -1;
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

Session::Session(std::string work, std::string a_dir, std::string c_dir, Options options)
    : work_(std::move(work)), a_(std::move(a_dir)), c_(std::move(c_dir)), options_(options) {
    log_ = work_ + "/dosbox.log";
}

Session::~Session() { stop(); }

void Session::stop() {
    kill_group(&dosbox_);
    kill_group(&xvfb_);
}

bool Session::start(const std::string& command, bool capture_stdout, std::string* error) {
    unlink((a_ + "/RC.TXT").c_str());
    unlink((a_ + "/OUT.TXT").c_str());
    std::ofstream(a_ + "/RUN.BAT", std::ios::binary) << batch(command, capture_stdout, options_.before, options_.after);
    std::ofstream(work_ + "/dosbox.conf", std::ios::binary) << config(options_, a_, c_);

    // Xvfb picks a free display and names it through the pipe once it is ready.
    int fds[2];
    if (pipe(fds) != 0) {
        *error = "cannot make a pipe for Xvfb";
        return false;
    }
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24",
                   "-nolisten", "tcp", "-noreset"},
                  {}, -1, work_ + "/xvfb.log", fds[1]);
    close(fds[1]);
    std::string number;
    double end = now_s() + 20;
    while (number.find('\n') == std::string::npos && now_s() < end) {
        pollfd pfd = {fds[0], POLLIN, 0};
        if (poll(&pfd, 1, 200) > 0) {
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, size_t(n));
        }
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        *error = "Xvfb did not start (see " + work_ + "/xvfb.log)";
        return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));

    dosbox_ = spawn({"timeout", "-s", "KILL", std::to_string(options_.time_limit_s), "dosbox", "-conf",
                     work_ + "/dosbox.conf", "-noconsole"},
                    {"DISPLAY=" + display_, "HOME=" + work_, "SDL_AUDIODRIVER=dummy"}, -1, log_);
    if (dosbox_ < 0) {
        *error = "cannot start DOSBox";
        return false;
    }
    end = now_s() + 20;
    while (window_.empty() && now_s() < end) {
        std::string out;
        if (xdo({"search", "--name", "^DOSBox"}, &out) && !out.empty()) window_ = out.substr(0, out.find('\n'));
        if (window_.empty()) sleep_s(0.1);
    }
    if (window_.empty()) {
        *error = "the DOSBox window did not appear (see " + log_ + ")";
        return false;
    }
    // Keys go to the window that has the input focus; the host pointer stays
    // outside the window so that it does not move the DOS mouse.
    xdo({"windowfocus", "--sync", window_});
    return true;
}

bool Session::running() {
    if (dosbox_ <= 0) return false;
    int status;
    if (waitpid(dosbox_, &status, WNOHANG) == dosbox_) {
        dosbox_status_ = status;
        kill(-dosbox_, SIGKILL);  // whatever it left behind
        dosbox_ = -1;
        return false;
    }
    return true;
}

bool Session::wait_exit(int seconds) {
    double end = now_s() + seconds;
    while (running()) {
        if (now_s() > end) return false;
        sleep_s(0.05);
    }
    return true;
}

int Session::exit_code() const {
    std::string rc = read_all(a_ + "/RC.TXT");
    if (rc.empty() || rc[0] < '0' || rc[0] > '9') return -1;
    return atoi(rc.c_str());
}

std::string Session::console() const { return read_all(a_ + "/OUT.TXT"); }

bool Session::xdo(const std::vector<std::string>& args, std::string* out) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, {"DISPLAY=" + display_}, out, 10) == 0;
}

bool Session::picture(Picture* p) {
    if (window_.empty()) return false;
    std::string data;
    if (run_program({"xwd", "-silent", "-id", window_}, {"DISPLAY=" + display_}, &data, 10) != 0)
        return false;
    return parse_xwd(data, p);
}

bool Session::wait_for(const std::function<bool(const Picture&)>& done, double seconds, Picture* last) {
    double end = now_s() + seconds;
    Picture p;
    bool ok = false;
    while (!ok && now_s() < end && running()) {
        if (picture(&p) && done(p)) ok = true;
        else sleep_s(0.2);
    }
    if (last) *last = p;
    return ok;
}

bool Session::key(const std::string& name) {
    return xdo({"windowfocus", "--sync", window_}) && xdo({"key", "--delay", "60", name});
}

bool Session::move(int x, int y) {
    return xdo({"mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
}

// The button stays down for a while: the program reads the button state when
// it polls, and a press and release within one poll would go unseen.
bool Session::click(int x, int y) {
    if (!move(x, y) || !xdo({"mousedown", "1"})) return false;
    sleep_s(0.3);
    return xdo({"mouseup", "1"});
}

}  // namespace dosbox
