// Headless runs stopped by a real signal in the middle of a file: the
// signal is sent while the run is held inside a read of the installer file
// (a fanotify permission event), at a moment when a file in the game
// directory is partly written. The run must remove it, say what happened, and
// exit with 128 + the signal's number. The less common signals are sent over
// a game directory that holds older versions of the ten files, none of which
// may go missing.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>

#include "install_fixture.h"
#include "install_layout.h"
#include "perm_gate.h"
#include "run_fixture.h"
#include "run_launcher.h"
#include "stop_cases.h"

namespace fs = std::filesystem;

namespace {

const std::string INSTALL_BY_KEYS = "wait 30\nkey Enter\nwait 30\nkey Enter\nwait 350\nkey Enter\n";

}  // namespace

class HeadlessStop : public support::DemoTest, public ::testing::WithParamInterface<StopSignal> {
protected:
    // Runs an install by keys (or an unattended one) and, held in a read while
    // a file below the game directory is partly written, sends `signals` to the
    // run, in order. The files before the run are in before_.
    LauncherResult stop_while_writing(const std::vector<int>& signals, bool unattended = false) {
        before_ = game_files();
        PermGate gate;
        if (!gate.hold_reads(root() + "/3DfxWrec.exe")) {
            ADD_FAILURE() << "needs fanotify (run as root): " << gate.error();
            return {};
        }
        LauncherRun run =
            unattended ? start_launcher({"--drive", "C=" + root() + "/C", "--unattended"},
                                        std::nullopt, root())
                       : start_launcher({"--drive", "C=" + root() + "/C"}, INSTALL_BY_KEYS, root());
        bool sent = false;
        gate.serve([&] { return launcher_ended(run); },
                   [&](const std::string&) {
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
            if (size > 0 && rel.find("WRJOURN") == std::string::npos) return true;
        return false;
    }

    std::set<std::string> before_;

    // The run ended by signal s as it must: its code and its words, no file
    // of its own left, and the copy not finished. Each of the ten files that
    // was there before (older_ of them) is still there, old or whole.
    void expect_stopped_by(const StopSignal& s, const LauncherResult& r) {
        EXPECT_EQ(r.exit_code, 128 + s.sig) << r.err;
        EXPECT_NE(r.err.find(s.words), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("no half-written file was left behind"), std::string::npos) << r.err;
        // One line says why, beside the one that the demo's installer file gets.
        const std::string demo = "holds the demo payload, stand-in files, not the patch.";
        const long notes = r.err.find(demo) != std::string::npos ? 1 : 0;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1 + notes) << r.err;
        EXPECT_EQ(leftovers(before_), (std::map<std::string, size_t>{}))
            << "files left behind; standard error: " << r.err;
        EXPECT_LT(identical_files(), 10) << "the copy had ended before the signal";
        for (int i = 0; i < older_; ++i) {
            std::string now = installed(i);
            EXPECT_TRUE(now == older(i) || now == payload(i))
                << files[i].name
                << (now.empty() ? " is missing" : " holds neither its older nor its new bytes");
        }
    }

    static std::string older(int i) { return "an older " + std::string(files[i].name) + "\r\n"; }

    int older_ = 0;
};

// The ten files are there beforehand, with older content, and the installer
// is one without the demo mark, which may replace them.
class HeadlessStopOverOlderFiles : public HeadlessStop {
protected:
    void SetUp() override {
        HeadlessStop::SetUp();
        if (HasFatalFailure()) return;
        use_unmarked_installer();
        for (older_ = 0; older_ < PAYLOAD_FILES; ++older_)
            std::ofstream(game() + "/" + payload_host_name(older_), std::ios::binary)
                << older(older_);
    }
};

using HeadlessStopTwice = HeadlessStop;
using UnattendedStop = HeadlessStop;

TEST_P(HeadlessStop, RemovesThePartlyWrittenFileSaysWhyAndExitsWith128PlusTheSignal) {
    expect_stopped_by(GetParam(), stop_while_writing({GetParam().sig}));
}

TEST_P(HeadlessStopOverOlderFiles,
       LeavesEveryFileThereAndNoneOfItsOwnSaysWhyAndExitsWith128PlusTheSignal) {
    expect_stopped_by(GetParam(), stop_while_writing({GetParam().sig}));
}

// Two signals at once: the first is only noted, and the second, finding it
// unanswered, removes the file being written from the handler and exits with
// its own code. Both wait while the read is held; the lower number arrives
// first. What the handler cannot settle, the journal and the new files
// written before, the next run does.
TEST_F(HeadlessStopTwice, ASecondSignalBeforeTheFirstIsSeenRemovesTheFileAndExitsAtOnce) {
    LauncherResult r = stop_while_writing({SIGUSR1, SIGUSR2});
    EXPECT_EQ(r.exit_code, 128 + SIGUSR2) << r.err;
    EXPECT_NE(r.err.find("stopped by SIGUSR2 while an earlier stop was still unanswered"),
              std::string::npos)
        << r.err;
    for (const auto& [rel, size] : leftovers(before_))
        EXPECT_NE(rel.find(".$$$"), std::string::npos)
            << rel << " is not one of the run's own names";
    EXPECT_EQ(identical_files(), 0);

    LauncherRun again =
        start_launcher({"--drive", "C=" + root() + "/C", "--unattended"}, std::nullopt, root());
    LauncherResult next = finish_launcher(again);
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(identical_files(), 10);
    for (const auto& [rel, size] : leftovers(before_))
        EXPECT_EQ(rel.find(".$$$"), std::string::npos) << rel << " was left behind";
}

// An unattended run says on standard output that it did not finish.
TEST_F(UnattendedStop, SaysOnStandardOutputThatItDidNotFinish) {
    LauncherResult r = stop_while_writing({SIGTERM}, true);
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
    const std::string demo = r.out.find("This was the demo payload") != std::string::npos
                                 ? " This was the demo payload, not the patch."
                                 : "";
    EXPECT_EQ(r.out,
              "Not finished: the run was stopped before the installer ended; standard error "
              "says why." +
                  demo + "\n");
    EXPECT_NE(r.err.find("terminated (SIGTERM)"), std::string::npos) << r.err;
    EXPECT_EQ(leftovers(before_), (std::map<std::string, size_t>{}))
        << "files left behind; standard error: " << r.err;
}

// A file size limit (ulimit -f) is no stop: the write past it fails, and the
// snapshot's failure ends the run with its own code and words.
TEST_F(UnattendedStop, ASnapshotPastAFileSizeLimitFailsAsASnapshotInsteadOfEndingTheRun) {
    const rlim_t LIMIT = 256;  // bytes: far less than any snapshot
    LauncherRun run = start_launcher({"--drive", "C=" + root() + "/C"}, "wait 30\nsnap title.png\n",
                                     root(), "", -1, [LIMIT] {
                                         rlimit r = {LIMIT, LIMIT};
                                         if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(126);
                                     });
    LauncherResult r = finish_launcher(run);
    EXPECT_EQ(r.exit_code, 4) << r.err;
    EXPECT_NE(r.err.find("cannot write the snapshot title.png: " + std::string(strerror(EFBIG))),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(root() + "/title.png")) << "a part of the snapshot was left";
}

std::string signal_name(const ::testing::TestParamInfo<StopSignal>& i) { return i.param.name; }

INSTANTIATE_TEST_SUITE_P(Signals, HeadlessStop, ::testing::ValuesIn(STOP_SIGNALS), signal_name);
INSTANTIATE_TEST_SUITE_P(OtherSignals, HeadlessStopOverOlderFiles,
                         ::testing::ValuesIn(other_stop_signals()), signal_name);
