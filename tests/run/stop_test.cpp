// Headless runs stopped by a real signal in the middle of a file: the
// signal is sent while the run is held inside a read of the installer file
// (a fanotify permission event), at a moment when a file in the game
// directory is partly written. The run must remove it, say what happened, and
// exit with 128 + the signal's number.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "run_fixture.h"
#include "run_launcher.h"
#include "stop_cases.h"

namespace fs = std::filesystem;

namespace {

const std::string INSTALL_BY_KEYS = "wait 30\nkey Enter\nwait 30\nkey Enter\nwait 350\nkey Enter\n";

// Holds every read of one file until the test has looked: each read waits in
// the kernel until `look` has run.
class ReadGate {
public:
    explicit ReadGate(const std::string& file) {
        fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
        if (fd_ < 0) {
            error_ = std::string("fanotify_init: ") + strerror(errno);
            return;
        }
        if (fanotify_mark(fd_, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, file.c_str()) != 0)
            error_ = std::string("fanotify_mark: ") + strerror(errno);
    }
    ~ReadGate() {
        if (fd_ >= 0) close(fd_);
    }
    const std::string& error() const { return error_; }

    // Until the run ends: runs look() at each held read, then lets it go on.
    void serve(LauncherRun& run, const std::function<void()>& look) {
        while (!launcher_ended(run)) {
            pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            alignas(fanotify_event_metadata) char buf[4096];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) continue;
            auto* m = reinterpret_cast<fanotify_event_metadata*>(buf);
            for (; FAN_EVENT_OK(m, n); m = FAN_EVENT_NEXT(m, n)) {
                look();
                fanotify_response answer = {m->fd, FAN_ALLOW};
                if (write(fd_, &answer, sizeof answer) != sizeof answer) ADD_FAILURE() << "fanotify answer";
                close(m->fd);
            }
        }
    }

private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace

class HeadlessStop : public support::DemoTest, public ::testing::WithParamInterface<StopSignal> {
protected:
    // Runs an install by keys (or an unattended one) and, held in a read while
    // a file below the game directory is partly written, sends `signals` to the
    // run, in order. The files before the run are in before_.
    LauncherResult stop_while_writing(const std::vector<int>& signals, bool unattended = false) {
        before_ = game_files();
        ReadGate gate(root() + "/3DfxWrec.exe");
        if (!gate.error().empty()) {
            ADD_FAILURE() << "needs fanotify (run as root): " << gate.error();
            return {};
        }
        LauncherRun run =
            unattended ? start_launcher({"--drive", "C=" + root() + "/C", "--unattended"}, std::nullopt, root())
                       : start_launcher({"--drive", "C=" + root() + "/C"}, INSTALL_BY_KEYS, root());
        bool sent = false;
        gate.serve(run, [&] {
            if (sent || !partly_written()) return;
            for (int sig : signals) kill(run.pid, sig);
            sent = true;
        });
        LauncherResult r = finish_launcher(run);
        EXPECT_TRUE(sent) << "no file was ever partly written; standard error: " << r.err;
        return r;
    }

    // A file below the game directory that the run created and has begun to fill.
    bool partly_written() const {
        for (const auto& [rel, size] : leftovers(before_))
            if (size > 0) return true;
        return false;
    }

    std::set<std::string> before_;
};

using HeadlessStopTwice = HeadlessStop;
using UnattendedStop = HeadlessStop;

TEST_P(HeadlessStop, RemovesThePartlyWrittenFileSaysWhyAndExitsWith128PlusTheSignal) {
    const StopSignal& s = GetParam();
    LauncherResult r = stop_while_writing({s.sig});
    EXPECT_EQ(r.exit_code, 128 + s.sig) << r.err;
    EXPECT_NE(r.err.find(s.words), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no half-written file was left behind"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(leftovers(before_), (std::map<std::string, size_t>{})) << "files left behind";
    EXPECT_LT(identical_files(), 10) << "the copy had ended before the signal";
}

// Two signals at once: the first is only noted, and the second, finding it
// unanswered, removes the file from the handler and exits with its own code.
// Both wait while the read is held; the lower number arrives first.
TEST_F(HeadlessStopTwice, ASecondSignalBeforeTheFirstIsSeenRemovesTheFileAndExitsAtOnce) {
    LauncherResult r = stop_while_writing({SIGUSR1, SIGUSR2});
    EXPECT_EQ(r.exit_code, 128 + SIGUSR2) << r.err;
    EXPECT_NE(r.err.find("stopped by SIGUSR2 while an earlier stop was still unanswered"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(leftovers(before_), (std::map<std::string, size_t>{})) << "files left behind";
}

// An unattended run says on standard output that it did not finish.
TEST_F(UnattendedStop, SaysOnStandardOutputThatItDidNotFinish) {
    LauncherResult r = stop_while_writing({SIGTERM}, true);
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
    EXPECT_EQ(r.out,
              "Not finished: the run was stopped before the installer ended; standard error says why.\n");
    EXPECT_NE(r.err.find("terminated (SIGTERM)"), std::string::npos) << r.err;
    EXPECT_EQ(leftovers(before_), (std::map<std::string, size_t>{})) << "files left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, HeadlessStop, ::testing::ValuesIn(STOP_SIGNALS),
                         [](const ::testing::TestParamInfo<StopSignal>& i) {
                             return std::string(i.param.name);
                         });
