#include "dosbox_session.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "display.h"
#include "scratch_dir.h"

namespace dosbox {

namespace {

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
        b += ":E" + std::to_string(n) + "\r\nECHO " + std::to_string(n) +
             " > A:\\RC.TXT\r\nGOTO END\r\n";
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
      << "[autoexec]\nmount a \"" << a << "\"\n";
    // An image of at most 2,880 KiB is a floppy to DOSBox: no partition table.
    if (o.c_image.empty())
        s << "mount c \"" << c << "\"\n";
    else
        s << "imgmount c \"" << o.c_image << "\" -t floppy -fs fat\n";
    s << "a:\nRUN.BAT\n";
    return s.str();
}

}  // namespace

std::string missing_tools() { return support::missing_tools({"Xvfb", "dosbox", "xdotool", "xwd"}); }

uint8_t nearest_ega(uint32_t rgb) {
    uint8_t best = 0;
    long best_d = -1;
    for (uint8_t c = 0; c < 16; ++c) {
        uint32_t e = host::ega_colour_rgb(host::EGA_DEFAULT_PALETTE[c]);
        long dr = long(e >> 16) - long(rgb >> 16 & 0xFF),
             dg = long(e >> 8 & 0xFF) - long(rgb >> 8 & 0xFF),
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

Session::Session(std::string work, std::string a_dir, std::string c_dir, Options options)
    : work_(std::move(work)), a_(std::move(a_dir)), c_(std::move(c_dir)), options_(options) {
    log_ = work_ + "/dosbox.log";
}

Session::~Session() { stop(); }

void Session::cut_power() { support::kill_group(&dosbox_); }

void Session::stop() {
    support::kill_group(&dosbox_);
    xvfb_.stop();
}

bool Session::start(const std::string& command, bool capture_stdout, std::string* error) {
    unlink((a_ + "/RC.TXT").c_str());
    unlink((a_ + "/OUT.TXT").c_str());
    std::ofstream(a_ + "/RUN.BAT", std::ios::binary)
        << batch(command, capture_stdout, options_.before, options_.after);
    std::ofstream(work_ + "/dosbox.conf", std::ios::binary) << config(options_, a_, c_);

    std::string display = xvfb_.start(error, "800x600x24", work_ + "/xvfb.log");
    if (display.empty()) return false;
    dosbox_ =
        support::spawn({"timeout", "-s", "KILL", std::to_string(options_.time_limit_s), "dosbox",
                        "-conf", work_ + "/dosbox.conf", "-noconsole"},
                       {"DISPLAY=" + display, "HOME=" + work_, "SDL_AUDIODRIVER=dummy"}, -1, log_);
    if (dosbox_ < 0) {
        *error = "cannot start DOSBox";
        return false;
    }
    // Keys go to the window that has the input focus; the host pointer stays
    // outside the window so that it does not move the DOS mouse.
    if (!window_.find(display, "^DOSBox", 20)) {
        *error = "the DOSBox window did not appear (see " + log_ + ")";
        return false;
    }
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
    double end = support::now_s() + seconds;
    while (running()) {
        if (support::now_s() > end) return false;
        support::sleep_s(0.05);
    }
    return true;
}

int Session::exit_code() const {
    std::string rc = read_host_file(a_ + "/RC.TXT");
    if (rc.empty() || rc[0] < '0' || rc[0] > '9') return -1;
    return atoi(rc.c_str());
}

std::string Session::console() const { return read_host_file(a_ + "/OUT.TXT"); }

bool Session::picture(Picture* p) { return window_.grab(p); }

bool Session::wait_for(const std::function<bool(const Picture&)>& done, double seconds,
                       Picture* last) {
    double end = support::now_s() + seconds;
    Picture p;
    bool ok = false;
    while (!ok && support::now_s() < end && running()) {
        if (picture(&p) && done(p))
            ok = true;
        else
            support::sleep_s(0.2);
    }
    if (last) *last = p;
    return ok;
}

bool Session::key(const std::string& name) { return window_.focus() && window_.key(name, 60); }

bool Session::move(int x, int y) { return window_.move(x, y); }

// The button stays down for a while: the program reads the button state when
// it polls, and a press and release within one poll would go unseen.
bool Session::click(int x, int y) { return window_.click(x, y, 300); }

}  // namespace dosbox
