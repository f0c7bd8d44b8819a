// Several installations at once on one game directory, as a double click or
// two terminals make them: real processes, started together, round after
// round. Afterwards every payload file holds its whole payload or its older
// content, the ten are all old or all new, nothing else was written or left
// (no temporary file), and when a run says it installed, all ten files are
// whole.
//
// Two kinds of run: whole unattended runs of build/3dfxwrec, and children of
// this test that call install_software at the same moment, so that their
// copies overlap as closely as they can.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "dos_fs.h"
#include "ega.h"
#include "install.h"
#include "install_fixture.h"
#include "install_layout.h"
#include "mouse.h"
#include "pc.h"
#include "run_launcher.h"
#include "session_tree.h"
#include "video.h"

namespace fs = std::filesystem;

namespace {

enum class Kind { launcher, fork };

struct Crowd {
    const char* name;
    Kind kind;
    int runs;        // at once
    bool old_files;  // the ten files are there with older content
    int rounds;
};

void PrintTo(const Crowd& c, std::ostream* os) { *os << c.name; }

// The layout of a round, below a scratch folder: drives/C holds the game
// directory, run/ the installer file (A:, the current directory), one without
// the demo mark: the runs replace each other's files, which the launcher
// never lets the demo do.
void lay_out(const ScratchDir& s, bool old_files) {
    for (const char* d : {"Data/PixelMap", "Data/Races", "Data/64x48x8/Fonts"})
        s.mkdirs(std::string("drives/C/Games/Wreck/") + d);
    s.write("run/3DfxWrec.exe", read_host_file(unmarked_installer_path()));
    if (old_files)
        for (int i = 0; i < PAYLOAD_FILES; ++i)
            s.write("drives/C/Games/Wreck/" + payload_host_name(i),
                    "an older " + std::string(files[i].name));
}

// install_software in a child of this process, once a byte arrives at `gate`;
// the child's exit code is the result code.
pid_t start_copy(const ScratchDir& s, int gate) {
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    alarm(60);
    host::machine_reset();
    host::drives_reset();
    mouseok = 0;
    if (!host::drives_map('A', s / "run", nullptr) ||
        !host::drives_map('C', s / "drives/C", nullptr) ||
        !host::drives_set_current('A', "\\", nullptr))
        _exit(100);
    setmode(16);
    char go;
    while (read(gate, &go, 1) < 0 && errno == EINTR) {
    }
    _exit(install_software('C', "games\\wreck"));
}

class Concurrent : public ::testing::TestWithParam<Crowd> {};

TEST_P(Concurrent, EveryFileWholeOrAsBeforeAndNothingLeft) {
    const Crowd& c = GetParam();
    ASSERT_EQ(built_installer().size(), INSTALLER_LENGTH) << "build the installer file first";
    int installed_rounds = 0;
    for (int round = 1; round <= c.rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchDir s;
        lay_out(s, c.old_files);
        support::Tree before = support::snapshot(s / "drives");

        int gate[2];
        ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
        std::vector<LauncherRun> launched;
        std::vector<pid_t> copies;
        for (int k = 0; k < c.runs; ++k) {
            if (c.kind == Kind::launcher)
                launched.push_back(
                    start_launcher({"--unattended", "--drive", "C=" + (s / "drives/C")},
                                   std::nullopt, s / "run", "", gate[0]));
            else
                copies.push_back(start_copy(s, gate[0]));
        }
        std::string go((size_t)c.runs, 'g');
        ASSERT_EQ(write(gate[1], go.data(), go.size()), (ssize_t)go.size());
        close(gate[0]);
        close(gate[1]);

        // Each run's ending: installed (the success screen) or not.
        int installed = 0;
        for (LauncherRun& run : launched) {
            LauncherResult r = finish_launcher(run);
            EXPECT_TRUE(r.exit_code == 0 || (r.exit_code >= 10 && r.exit_code <= 14))
                << "exit code " << r.exit_code << ": " << r.out << r.err;
            if (r.exit_code == 0) {
                // The success screen, as the unattended line reports it.
                EXPECT_EQ(r.out.rfind("Installed: ", 0), 0u)
                    << "exit code 0 with: " << r.out << r.err;
                ++installed;
            }
        }
        for (pid_t pid : copies) {
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status)) << "a copy was killed by signal " << WTERMSIG(status);
            EXPECT_NE(WEXITSTATUS(status), 100) << "a copy could not map its drives";
            if (WEXITSTATUS(status) == RESULT_OK) ++installed;
        }

        support::WriteCheck wc =
            support::check_writes(before, support::snapshot(s / "drives"), s / "drives", {"C"});
        std::string all;
        for (const std::string& p : wc.problems) all += "\n  - " + p;
        EXPECT_TRUE(wc.problems.empty())
            << installed << " of " << c.runs << " runs installed:" << all;
        // Whatever the runs did between them: the ten files all old or all new.
        EXPECT_TRUE(wc.written == 0 || wc.written == PAYLOAD_FILES)
            << "the runs left " << wc.written << " of the ten files new and the others old";
        if (installed > 0) {
            EXPECT_EQ(wc.written, 10)
                << installed << " runs said they installed, but not every file is whole";
            ++installed_rounds;
        }
        // Nothing but the game's own folders and the ten files.
        std::vector<std::string> want;
        for (int i = 0; i < PAYLOAD_FILES; ++i)
            if (c.old_files || installed) want.push_back(payload_host_name(i));
        std::sort(want.begin(), want.end());
        EXPECT_EQ(s.files_below("drives/C/Games/Wreck"), want);
    }
    // On a healthy disk every round installs.
    EXPECT_EQ(installed_rounds, c.rounds);
}

// Demo runs at once into a game directory that holds none of the ten files:
// the one that takes the directory's lock first installs; every other one
// finds the first one's files once it holds the lock, and stops before it
// writes anything (the demo never replaces a file).
TEST(ConcurrentDemo, OneInstallsAndEveryOtherReplacesNothing) {
    constexpr int RUNS = 4;
    std::string demo = built_installer();
    demo.replace(DEMO_MARK_OFFSET, DEMO_MARK_LENGTH, DEMO_MARK);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchDir s;
        lay_out(s, false);
        s.write("run/3DfxWrec.exe", demo);
        support::Tree before = support::snapshot(s / "drives");
        int gate[2];
        ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
        std::vector<LauncherRun> launched;
        for (int k = 0; k < RUNS; ++k)
            launched.push_back(start_launcher({"--unattended", "--drive", "C=" + (s / "drives/C")},
                                              std::nullopt, s / "run", "", gate[0]));
        std::string go(size_t(RUNS), 'g');
        ASSERT_EQ(write(gate[1], go.data(), go.size()), (ssize_t)go.size());
        close(gate[0]);
        close(gate[1]);
        int installed = 0, refused = 0;
        for (LauncherRun& run : launched) {
            LauncherResult r = finish_launcher(run);
            installed += r.exit_code == 0;
            refused += r.exit_code == 7;
            EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 7) << r.exit_code << ": " << r.err;
        }
        EXPECT_EQ(installed, 1);
        EXPECT_EQ(refused, RUNS - 1);
        support::WriteCheck wc =
            support::check_writes(before, support::snapshot(s / "drives"), s / "drives", {"C"});
        for (const std::string& p : wc.problems) ADD_FAILURE() << p;
        EXPECT_EQ(wc.written, PAYLOAD_FILES);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Concurrent,
    ::testing::Values(Crowd{"TwoRuns", Kind::launcher, 2, false, 10},
                      Crowd{"TwoRunsOverOlderFiles", Kind::launcher, 2, true, 10},
                      Crowd{"SixteenRuns", Kind::launcher, 16, false, 3},
                      Crowd{"SixteenRunsOverOlderFiles", Kind::launcher, 16, true, 3},
                      Crowd{"TwoCopies", Kind::fork, 2, false, 20},
                      Crowd{"TwoCopiesOverOlderFiles", Kind::fork, 2, true, 20},
                      Crowd{"SixteenCopies", Kind::fork, 16, false, 5},
                      Crowd{"SixteenCopiesOverOlderFiles", Kind::fork, 16, true, 5}),
    [](const ::testing::TestParamInfo<Crowd>& i) { return std::string(i.param.name); });

}  // namespace
