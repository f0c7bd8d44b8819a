// Ending a run from outside during the copy: each stop signal, closing the
// window, its destruction by another client, the loss of the X connection;
// starting without a display; running without sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <thread>

#include "display.h"
#include "perm_gate.h"
#include "screen_layout.h"
#include "shell.h"
#include "stop_cases.h"
#include "window_fixture.h"

using namespace winfix;

namespace fs = std::filesystem;

namespace {

const std::string TO_THE_COPY = "wait 30\nsnap title.png\nkey Enter\nwait 60\nsnap dialog.png\n";

// The progress bar has begun and is not yet full.
bool copying(const Image& shot) {
    if (shot.w != 640 || shot.h != 350) return false;
    const uint32_t bar = host::ega_colour_rgb(host::EGA_DEFAULT_PALETTE[PROGRESS_COLOUR]);
    const int y = (PROGRESS_Y1 + PROGRESS_Y2) / 2;
    return shot.at(PROGRESS_X1 + 1, y) == bar && shot.at(PROGRESS_X2 - 1, y) != bar;
}

// A slow machine: the process runs 1 ms in every 100 (stopped and continued
// by real signals), so that the copy, which waits for no disk in the window,
// lasts long enough to be caught under way. The signals go through a pidfd,
// so that they never reach another process that reuses the number.
class Slowdown {
public:
    void start(pid_t pid) {
        pidfd_ = int(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd_ < 0) return;
        thread_ = std::thread([this] {
            while (on_ && send(SIGSTOP)) {
                usleep(99000);
                if (!send(SIGCONT)) break;
                usleep(1000);
            }
        });
    }
    ~Slowdown() { stop(); }
    // The process runs at full speed again.
    void stop() {
        on_ = false;
        if (thread_.joinable()) thread_.join();
        if (pidfd_ >= 0) {
            send(SIGCONT);
            close(pidfd_);
        }
        pidfd_ = -1;
    }
    bool started() const { return pidfd_ >= 0; }

private:
    bool send(int sig) { return syscall(SYS_pidfd_send_signal, pidfd_, sig, nullptr, 0) == 0; }
    int pidfd_ = -1;
    std::atomic<bool> on_{true};
    std::thread thread_;
};

}  // namespace

class StopDuringTheCopy : public WindowTest {
protected:
    // Title, Enter, dialog, Install on a slowed-down machine; returns once the
    // copy is under way.
    void start_copy(WindowRun& w) {
        std::map<std::string, Image> want = headless_pictures(TO_THE_COPY);
        ASSERT_EQ(want.size(), 2u);
        start(w);
        expect_screen(w, want["title"], true, 15, "the title screen");
        w.key("Return");
        expect_screen(w, want["dialog"], false, 15, "the dialog after its search");
        w.move(INSTALL_X, INSTALL_Y);
        usleep(100000);
        w.press(1);
        usleep(150000);
        slow_.start(w.pid());
        ASSERT_TRUE(slow_.started()) << "cannot slow the run down: " << strerror(errno);
        w.release(1);
        Image shot;
        std::string error;
        for (int i = 0; i < 100 && !(w.shot(&shot, &error) && copying(shot)); ++i) usleep(50000);
        ASSERT_TRUE(copying(shot)) << "the copy did not start; standard error: " << w.err();
    }

    Slowdown slow_;
};

// One way of stopping a run from outside, and how the run must end.
struct Stop {
    std::string name;
    std::function<void(WindowRun&, XServer&)> act;
    int exit_code;
    std::string words;  // what standard error says happened
};

std::ostream& operator<<(std::ostream& o, const Stop& s) { return o << s.name; }

std::vector<Stop> stops() {
    std::vector<Stop> all;
    auto by_signal = [&](const StopSignal& s) {
        all.push_back({s.name, [sig = s.sig](WindowRun& w, XServer&) { w.signal(sig); },
                       128 + s.sig, s.words});
    };
    for (const StopSignal& s : STOP_SIGNALS) by_signal(s);
    // Of the others, those that a sound or display library might have taken
    // for itself: an I/O signal and the first and last real-time ones.
    std::vector<StopSignal> others = other_stop_signals();
    for (const StopSignal& s : others)
        if (s.sig == SIGIO || s.sig == SIGRTMIN || s.sig == SIGRTMAX) by_signal(s);
    all.push_back({"WindowClosed", [](WindowRun& w, XServer&) { w.close_window(); }, 5,
                   "the window was closed before the installer ended"});
    all.push_back({"WindowDestroyed", [](WindowRun& w, XServer&) { w.destroy_window(); }, 5,
                   "the window was destroyed by another program"});
    all.push_back({"ClientKilled", [](WindowRun& w, XServer&) { w.kill_client(); }, 6,
                   "the connection to the X display was lost"});
    all.push_back({"XServerEnded", [](WindowRun&, XServer& x) { x.stop(); }, 6,
                   "the connection to the X display was lost"});
    return all;
}

class StopsDuringTheCopy : public StopDuringTheCopy, public ::testing::WithParamInterface<Stop> {};

// Each run has an X server of its own, since one of the stops ends it.
TEST_P(StopsDuringTheCopy, RemoveTheHalfWrittenFileSayWhyAndExitWithTheDocumentedCode) {
    const Stop& stop = GetParam();
    std::set<std::string> before = game_files();
    XServer x;
    std::string error;
    std::string display = x.start(&error);
    ASSERT_FALSE(display.empty()) << error;
    WindowRun w;
    w.use_display(display);
    start_copy(w);
    stop.act(w, x);
    // Still slowed down until the run has said why it ends, so that the copy
    // cannot finish first; then at full speed to its exit.
    for (int i = 0; i < 200 && w.running() && w.err().find(stop.words) == std::string::npos; ++i)
        usleep(50000);
    slow_.stop();
    EXPECT_EQ(w.wait_exit(10), stop.exit_code) << w.err();
    EXPECT_NE(w.err().find(stop.words), std::string::npos) << w.err();
    EXPECT_NE(w.err().find("no half-written file was left behind"), std::string::npos) << w.err();
    EXPECT_EQ(leftovers(before), (std::map<std::string, size_t>{})) << "files left behind";
    EXPECT_LT(identical_files(), 10) << "the copy had ended before the stop";
}

INSTANTIATE_TEST_SUITE_P(Stops, StopsDuringTheCopy, ::testing::ValuesIn(stops()),
                         [](const ::testing::TestParamInfo<Stop>& i) { return i.param.name; });

TEST_F(WindowTest, WithoutADisplayTheLauncherSaysToRunHeadless) {
    int status = 0;
    std::string err = shell("cd '" + root() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY -u "
                                "SDL_VIDEODRIVER " LAUNCHER_PATH " --drive C=C 2>&1 >/dev/null",
                            &status);
    EXPECT_EQ(status, 2) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    EXPECT_EQ(identical_files(), 0);
}

TEST_F(WindowTest, WithoutASoundDeviceTheRunGoesOnSilentAndSaysSoOnce) {
    std::map<std::string, Image> want = headless_pictures(TO_THE_COPY);
    WindowRun w;
    start(w, {}, {{"SDL_AUDIODRIVER", "no-such-driver"}});
    expect_screen(w, want["title"], true, 15, "the title screen");
    w.key("Return");
    expect_screen(w, want["dialog"], false, 15, "the dialog after its search");
    w.close_window();
    EXPECT_EQ(w.wait_exit(10), 5);
    std::string err = w.err();
    size_t first = err.find("the run goes on silent");
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("the run goes on silent", first + 1), std::string::npos) << err;
}

TEST_F(WindowTest, MuteOpensNoSoundDevice) {
    std::map<std::string, Image> want = headless_pictures("wait 30\nsnap title.png\n");
    WindowRun w;
    start(w, {"--mute"});
    expect_screen(w, want["title"], true, 15, "the title screen");
    w.close_window();
    EXPECT_EQ(w.wait_exit(10), 5);
    EXPECT_NE(access(sound_file().c_str(), F_OK), 0) << "the disk audio driver was opened";
    EXPECT_EQ(w.err().find("silent"), std::string::npos) << w.err();
}

// Runs in the window up to the result screen of a whole install.
class AtTheResultScreen : public WindowTest {
protected:
    void reach_the_result_screen(WindowRun& w) {
        std::map<std::string, Image> want = headless_pictures(
            "wait 30\nsnap title.png\nkey Enter\nwait 60\nsnap dialog.png\nkey Enter\nwait 350\n"
            "snap result.png\n");
        ASSERT_EQ(want.size(), 3u);
        start_at_the_dialog(w, want, {"--mute"});
        w.key("Return");
        expect_screen(w, want["result"], true, 30, "the result screen");
    }
};

// Closed once the result screen shows, the run ends as a key there would end
// it: the program's exit code, every file installed, and a line that says so.
TEST_F(AtTheResultScreen, ClosingTheWindowAtTheResultScreenEndsTheRunAsAKeyThere) {
    WindowRun w;
    ASSERT_NO_FATAL_FAILURE(reach_the_result_screen(w));
    w.close_window();
    EXPECT_EQ(w.wait_exit(10), 0) << w.err();
    EXPECT_EQ(identical_files(), 10);
    EXPECT_NE(w.err().find("the window was closed at the result screen; the installation "
                           "completed."),
              std::string::npos)
        << w.err();
    EXPECT_EQ(w.err().find("before the installer ended"), std::string::npos) << w.err();
}

// The other ends of the result screen: a key there, or the window destroyed
// by another client. Each ends as a close there does: the program's exit
// code, every file installed, and the line that says how the installation
// ended, once.
struct ResultScreenEnd {
    std::string name;
    std::function<void(WindowRun&)> act;
    std::string line;
};

std::ostream& operator<<(std::ostream& o, const ResultScreenEnd& e) { return o << e.name; }

class ResultScreenEnds : public AtTheResultScreen,
                         public ::testing::WithParamInterface<ResultScreenEnd> {};

TEST_P(ResultScreenEnds, EndTheRunAsACloseThereWithTheSameOutcomeLine) {
    const ResultScreenEnd& end = GetParam();
    WindowRun w;
    ASSERT_NO_FATAL_FAILURE(reach_the_result_screen(w));
    end.act(w);
    EXPECT_EQ(w.wait_exit(10), 0) << w.err();
    EXPECT_EQ(identical_files(), 10);
    const std::string err = w.err();
    const std::string line =
        "3dfxwrec: " + end.line + " at the result screen; the installation completed.";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    if (at != std::string::npos) EXPECT_EQ(err.find(line, at + 1), std::string::npos) << err;
    EXPECT_EQ(err.find("before the installer ended"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ResultScreenEnds,
    ::testing::Values(ResultScreenEnd{"Key", [](WindowRun& w) { w.key("Return"); },
                                      "a key was pressed"},
                      ResultScreenEnd{"WindowDestroyed", [](WindowRun& w) { w.destroy_window(); },
                                      "the window was destroyed by another program"}),
    [](const ::testing::TestParamInfo<ResultScreenEnd>& i) { return i.param.name; });

// Closed while the new files are placed (the run held at the commit of a
// directory while the journal says so): no time passes while they are, so the
// window sees the close once the copy has ended. Every file is installed, and
// the words say so, never that files being written were removed.
TEST_F(WindowTest, ClosedWhileTheFilesArePlacedTheInstallCompletesAndTheWordsSaySo) {
    std::map<std::string, Image> want = headless_pictures(TO_THE_COPY);
    ASSERT_EQ(want.size(), 2u);
    std::set<std::string> before = game_files();
    WindowRun w;
    start_at_the_dialog(w, want, {"--mute"});
    // The search has read the directories; from here every open of this one waits.
    PermGate gate;
    ASSERT_TRUE(gate.hold_dir_opens(game() + "/Data/Races")) << "needs root: " << gate.error();
    w.key("Return");
    bool closed = false;
    gate.serve([&] { return closed || !w.running(); },
               [&](const std::string&) {
                   if (closed || !fs::exists(game() + "/WRJOURNP.$$$")) return;
                   w.close_window();
                   closed = true;
               });
    ASSERT_TRUE(closed) << "the run was never held while it placed its files: " << w.err();
    EXPECT_EQ(w.wait_exit(20), 0) << w.err();
    EXPECT_EQ(identical_files(), 10);
    EXPECT_EQ(leftovers(before), (std::map<std::string, size_t>{})) << w.err();
    EXPECT_NE(w.err().find("the installation completed"), std::string::npos) << w.err();
    EXPECT_EQ(w.err().find("removed"), std::string::npos) << w.err();
}
