// How a stopped run leaves the game directory, whatever stopped it: a script
// that ends during the copy, a stop signal while the new files are placed, a
// second stop signal while the first one's settle runs. Each is a real run of
// the launcher, held at a real file access (fanotify) while the signal is sent.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "install_fixture.h"
#include "install_layout.h"
#include "perm_gate.h"
#include "run_fixture.h"
#include "run_launcher.h"

namespace fs = std::filesystem;

namespace {

const std::string TO_THE_COPY = "wait 30\nkey Enter\nwait 30\nkey Enter\n";
const std::string INSTALL_BY_KEYS = TO_THE_COPY + "wait 350\nkey Enter\n";

class Settle : public support::DemoTest {
protected:
    void SetUp() override {
        DemoTest::SetUp();
        if (HasFatalFailure()) return;
        // The launcher's scratch folders (A: for an installer under another
        // name) go here, so that the test sees what is left of them.
        fs::create_directories(scratch());
        setenv("TMPDIR", scratch().c_str(), 1);
    }
    void TearDown() override { unsetenv("TMPDIR"); }

    std::string scratch() const { return tmp / "scratch"; }
    std::string journal(char phase) const {
        return game() + "/WRJOURN" + std::string(1, phase) + ".$$$";
    }

    // The ten files with older content, and an installer without the demo
    // mark that may replace them, under another name (so that the launcher
    // makes A: a scratch folder for it).
    void older_files_and_a_renamed_installer() {
        for (int i = 0; i < PAYLOAD_FILES; ++i)
            std::ofstream(game() + "/" + payload_host_name(i), std::ios::binary) << older(i);
        fs::remove(root() + "/3DfxWrec.exe");
        fs::copy_file(unmarked_installer_path(), installer());
    }
    std::string installer() const { return root() + "/patch.exe"; }
    static std::string older(int i) { return "an older " + std::string(files[i].name) + "\r\n"; }

    // Each of the ten files holds its older content.
    bool all_older() const {
        for (int i = 0; i < PAYLOAD_FILES; ++i)
            if (installed(i) != older(i)) return false;
        return true;
    }

    std::vector<std::string> args(bool unattended) const {
        std::vector<std::string> a = {"--drive", "C=" + root() + "/C"};
        if (unattended) a.push_back("--unattended");
        a.push_back(installer());
        return a;
    }
};

// The names in folder `dir`.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    return out;
}

struct ScriptEnd {
    const char* name;
    int frames;  // the script's last wait after Install
};

void PrintTo(const ScriptEnd& s, std::ostream* os) { *os << s.name; }

class ScriptEndsDuringTheCopy : public Settle, public ::testing::WithParamInterface<ScriptEnd> {};

}  // namespace

// The script's end falls inside the copy: the run ends with 3, and what the
// copy wrote is undone through a time of its own, not the script's, whose
// end has passed.
TEST_P(ScriptEndsDuringTheCopy, TheCopyIsUndoneAndNothingOfItsOwnIsLeft) {
    older_files_and_a_renamed_installer();
    std::set<std::string> before = game_files();
    LauncherResult r = run_launcher(
        args(false), TO_THE_COPY + "wait " + std::to_string(GetParam().frames) + "\n", root());
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_NE(r.err.find("is used up, and the program was still running 2 s later"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("The copy under way was undone: C:\\games\\wreck is as it was."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(leftovers(before), (std::map<std::string, size_t>{})) << r.err;
    EXPECT_TRUE(all_older()) << r.err;
    EXPECT_EQ(entries(scratch()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptEndsDuringTheCopy,
                         ::testing::Values(ScriptEnd{"AtItsStart", 0},
                                           ScriptEnd{"InTheFirstFile", 30},
                                           ScriptEnd{"InTheLastFiles", 80}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// How a run is started, and whether it says so on standard output.
struct Mode {
    const char* name;
    bool unattended;
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class StopWhilePlacing : public Settle, public ::testing::WithParamInterface<Mode> {};
class SecondStopDuringTheSettle : public Settle, public ::testing::WithParamInterface<Mode> {};

const auto MODES = ::testing::Values(Mode{"Headless", false}, Mode{"Unattended", true});
std::string mode_name(const ::testing::TestParamInfo<Mode>& i) { return i.param.name; }

}  // namespace

// SIGTERM while the new files are placed (the run is held at the commit of a
// directory while the journal says so). No time passes while they are, so the
// stop is seen once the copy has ended: the install is complete, and the
// words say so, not that files being written were removed.
TEST_P(StopWhilePlacing, CompletesTheInstallAndSaysSo) {
    older_files_and_a_renamed_installer();
    std::set<std::string> before = game_files();
    PermGate gate;
    ASSERT_TRUE(gate.hold_dir_opens(game() + "/Data/Races")) << "needs root: " << gate.error();
    LauncherRun run = GetParam().unattended ? start_launcher(args(true), std::nullopt, root())
                                            : start_launcher(args(false), INSTALL_BY_KEYS, root());
    bool sent = false;
    gate.serve([&] { return launcher_ended(run); },
               [&](const std::string&) {
                   if (sent || !fs::exists(journal('P'))) return;
                   kill(run.pid, SIGTERM);
                   sent = true;
               });
    LauncherResult r = finish_launcher(run);
    ASSERT_TRUE(sent) << "the run was never held while it placed its files: " << r.err;
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
    EXPECT_NE(r.err.find("terminated (SIGTERM)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("The installation had completed in C:\\games\\wreck before the stop "
                         "was seen."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("removed"), std::string::npos) << r.err;
    EXPECT_EQ(identical_files(), PAYLOAD_FILES);
    EXPECT_EQ(leftovers(before), (std::map<std::string, size_t>{})) << r.err;
    if (GetParam().unattended)
        EXPECT_EQ(r.out.rfind("Installed: the patch is in C:\\games\\wreck (host folder ", 0), 0u)
            << r.out;
    EXPECT_EQ(entries(scratch()), std::vector<std::string>{});
}

// More stop signals arrive while the first one's settle reads the journal
// (two, so that the second of them finds the first unanswered): the settle
// ends there, the outcome line still comes, the journal stays for the next
// run (which completes it before its own copy), and none of the launcher's
// scratch folders is left.
TEST_P(SecondStopDuringTheSettle, LeavesAJournalThatTheNextRunCompletes) {
    older_files_and_a_renamed_installer();
    std::set<std::string> before = game_files();
    PermGate gate;
    ASSERT_TRUE(gate.hold_reads(installer())) << "needs root: " << gate.error();
    LauncherRun run = GetParam().unattended ? start_launcher(args(true), std::nullopt, root())
                                            : start_launcher(args(false), INSTALL_BY_KEYS, root());
    bool first = false, second = false;
    const std::string journal_w = journal('W');
    gate.serve([&] { return launcher_ended(run); },
               [&](const std::string& path) {
                   if (!first) {
                       // A new file partly written: the journal is there to be read later.
                       bool partly = false;
                       for (const auto& [rel, size] : leftovers(before))
                           partly |= size > 0 && rel.find("WRNEW") != std::string::npos;
                       if (!partly || !gate.hold_reads(journal_w)) return;
                       kill(run.pid, SIGUSR1);
                       first = true;
                   } else if (!second && path == fs::canonical(journal_w).string()) {
                       kill(run.pid, SIGUSR2);
                       kill(run.pid, SIGHUP);
                       second = true;
                   }
               });
    LauncherResult r = finish_launcher(run);
    ASSERT_TRUE(first && second) << "the settle was never held: " << r.err;
    EXPECT_EQ(r.exit_code, 128 + SIGUSR1) << r.err;
    EXPECT_NE(r.err.find("A further stop cut the settling of the copy short: its journal "
                         "C:\\games\\wreck\\WRJOURNW.$$$ stays, and the next run in "
                         "C:\\games\\wreck undoes it."),
              std::string::npos)
        << r.err;
    if (GetParam().unattended)
        EXPECT_NE(r.out.find("Not finished: the run was stopped before the installer ended, and "
                             "its copy in C:\\games\\wreck (host folder "),
                  std::string::npos)
            << r.out;
    if (GetParam().unattended)
        EXPECT_NE(r.out.find(") is not settled: its journal WRJOURNW.$$$ stays there, and the "
                             "next run there undoes it"),
                  std::string::npos)
            << r.out;
    EXPECT_TRUE(fs::exists(journal_w));
    EXPECT_TRUE(all_older());
    EXPECT_EQ(entries(scratch()), std::vector<std::string>{});

    // The next run undoes what the journal lists, then installs.
    LauncherResult next = run_launcher(args(true), std::nullopt, root());
    EXPECT_EQ(next.exit_code, 0) << next.err << next.out;
    EXPECT_EQ(identical_files(), PAYLOAD_FILES);
    EXPECT_EQ(leftovers(before), (std::map<std::string, size_t>{}));
}

INSTANTIATE_TEST_SUITE_P(Runs, StopWhilePlacing, MODES, mode_name);
INSTANTIATE_TEST_SUITE_P(Runs, SecondStopDuringTheSettle, MODES, mode_name);
