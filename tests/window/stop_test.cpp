// Ending a run from outside: closing the window or Ctrl+C during the copy;
// starting without a display; running without sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "window_fixture.h"

using namespace winfix;

namespace {

const std::string TO_THE_COPY =
    "wait 30\nsnap title.png\nkey Enter\nwait 60\nsnap dialog.png\n";

// The progress bar (light red from x = 200 to 440 on row 302) has begun
// and is not yet full.
bool copying(const Image& shot) {
    if (shot.w != 640 || shot.h != 350) return false;
    return shot.at(201, 302) == 0xFF5555 && shot.at(439, 302) != 0xFF5555;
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
    ~Slowdown() {
        on_ = false;
        if (thread_.joinable()) thread_.join();
        if (pidfd_ >= 0) {
            send(SIGCONT);
            close(pidfd_);
        }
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

TEST_F(StopDuringTheCopy, ClosingTheWindowEndsTheRunAndLeavesNoHalfWrittenFile) {
    WindowRun w;
    start_copy(w);
    w.close_window();
    EXPECT_EQ(w.wait_exit(10), 5) << w.err();
    EXPECT_NE(w.err().find("the window was closed"), std::string::npos) << w.err();
    EXPECT_LT(only_whole_payload_files(), 10) << "the copy had ended before the window closed";
}

TEST_F(StopDuringTheCopy, CtrlCEndsTheRunAndLeavesNoHalfWrittenFile) {
    WindowRun w;
    start_copy(w);
    w.signal(SIGINT);
    EXPECT_EQ(w.wait_exit(10), 130) << w.err();
    EXPECT_NE(w.err().find("interrupted (Ctrl+C)"), std::string::npos) << w.err();
    EXPECT_LT(only_whole_payload_files(), 10) << "the copy had ended before Ctrl+C";
}

TEST_F(WindowTest, WithoutADisplayTheLauncherSaysToRunHeadless) {
    int status = 0;
    std::string err = shell("cd '" + root() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u "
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
