// How a stopped run leaves the game directory, whatever stopped it: a script
// that ends during the copy, a stop signal while the new files are placed, a
// second stop signal while the first one's settle runs. Each is a real run of
// the launcher, held at a real file access (fanotify) while the signal is sent.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "install_fixture.h"
#include "install_layout.h"
#include "perm_gate.h"
#include "run_fixture.h"
#include "run_launcher.h"
#include "small_disk.h"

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
    if (GetParam().unattended) {
        EXPECT_EQ(r.out.rfind("Installed: the patch is in C:\\games\\wreck (host folder ", 0), 0u)
            << r.out;
    }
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
    if (GetParam().unattended) {
        EXPECT_NE(r.out.find("Not finished: the run was stopped before the installer ended, and "
                             "its copy in C:\\games\\wreck (host folder "),
                  std::string::npos)
            << r.out;
    }
    if (GetParam().unattended) {
        EXPECT_NE(r.out.find(") is not settled: its journal C:\\games\\wreck\\WRJOURNW.$$$ "
                             "stays, and the next run in C:\\games\\wreck undoes it."),
                  std::string::npos)
            << r.out;
    }
    EXPECT_TRUE(fs::exists(journal_w));
    EXPECT_TRUE(all_older());
    EXPECT_EQ(entries(scratch()), std::vector<std::string>{});
    // --verify tells what is left and what the next run does with it.
    LauncherResult v = run_launcher({"--verify", "--drive", "C=" + root() + "/C", installer()},
                                    std::nullopt, root());
    EXPECT_NE(v.out.find("The journal C:\\games\\wreck\\WRJOURNW.$$$ is left by a run that "
                         "stopped while it wrote its new files; the next run undoes it before "
                         "its own copy."),
              std::string::npos)
        << v.out;

    // The next run undoes what the journal lists, then installs.
    LauncherResult next = run_launcher(args(true), std::nullopt, root());
    EXPECT_EQ(next.exit_code, 0) << next.err << next.out;
    EXPECT_EQ(identical_files(), PAYLOAD_FILES);
    EXPECT_EQ(leftovers(before), (std::map<std::string, size_t>{}));
}

INSTANTIATE_TEST_SUITE_P(Runs, StopWhilePlacing, MODES, mode_name);
INSTANTIATE_TEST_SUITE_P(Runs, SecondStopDuringTheSettle, MODES, mode_name);

namespace {

// A journal that an earlier run (or something else) left, and what the next
// run's outcome must say of it.
struct Leftover {
    const char* name;
    std::string journal;       // WRJOURNW.$$$'s bytes
    bool new_file_in_the_way;  // WRNEW000.$$$ is a directory that holds a file
    std::string says;          // in the outcome line, after "in C:\games\wreck (host folder ...)"
    std::string verify_says;   // in --verify's output
};

void PrintTo(const Leftover& l, std::ostream* os) { *os << l.name; }

class LeftoverJournal : public Settle, public ::testing::WithParamInterface<Leftover> {};

}  // namespace

// The outcome comes from the disk: "as it was" only when it is, and where a
// journal stops the run, its name, what blocks it and what to do; --verify
// says what the next run does with it. Once the user has done what the line
// says, the next run installs.
TEST_P(LeftoverJournal, TheOutcomeNamesItAndSaysWhatToDo) {
    const Leftover& l = GetParam();
    older_files_and_a_renamed_installer();
    std::ofstream(journal('W'), std::ios::binary) << l.journal;
    if (l.new_file_in_the_way) {
        fs::create_directories(game() + "/WRNEW000.$$$");
        std::ofstream(game() + "/WRNEW000.$$$/inside") << "x";
    }
    LauncherResult v = run_launcher({"--verify", "--drive", "C=" + root() + "/C", installer()},
                                    std::nullopt, root());
    EXPECT_NE(v.out.find(l.verify_says), std::string::npos) << v.out;

    LauncherResult r = run_launcher(args(true), std::nullopt, root());
    EXPECT_EQ(r.exit_code, 11) << r.err << r.out;
    std::string host = fs::canonical(game()).string();
    std::string says = l.says;
    for (size_t at; (at = says.find("{game}")) != std::string::npos;) says.replace(at, 6, host);
    EXPECT_EQ(r.out,
              "Not installed: \"Error creating file in wreck directory\" in C:\\games\\wreck "
              "(host folder " +
                  host + ")" + says + "\n");
    EXPECT_TRUE(all_older());
    EXPECT_TRUE(fs::exists(journal('W')));

    // As the line says: remove it, then run again.
    fs::remove_all(l.new_file_in_the_way ? game() + "/WRNEW000.$$$" : journal('W'));
    LauncherResult again = run_launcher(args(true), std::nullopt, root());
    EXPECT_EQ(again.exit_code, 0) << again.err << again.out;
    EXPECT_EQ(identical_files(), PAYLOAD_FILES);
    EXPECT_FALSE(fs::exists(journal('W')));
}

INSTANTIATE_TEST_SUITE_P(
    Journals, LeftoverJournal,
    ::testing::Values(
        // Whole, but naming a file that is none of the ten targets.
        Leftover{"NotTheInstallers", "WRJ1\r\nnotes.txt 000 -\r\nEND\r\n", false,
                 "; the game directory is as it was, but the journal "
                 "C:\\games\\wreck\\WRJOURNW.$$$ there is not this installer's, and no run "
                 "touches it: remove or rename C:\\games\\wreck\\WRJOURNW.$$$ "
                 "({game}/WRJOURNW.$$$), then run again.",
                 "The next run gives 3: the journal C:\\games\\wreck\\WRJOURNW.$$$ there is not "
                 "this installer's"},
        Leftover{"ANewFileThatCannotGo", "WRJ1\r\nvoodo2c.exe 000 -\r\nEND\r\n", true,
                 "; the game directory is not as it was: its journal "
                 "C:\\games\\wreck\\WRJOURNW.$$$ stays, since C:\\games\\wreck\\WRNEW000.$$$ "
                 "is in the way: remove or rename C:\\games\\wreck\\WRNEW000.$$$ "
                 "({game}/WRNEW000.$$$), then run again.",
                 "The journal C:\\games\\wreck\\WRJOURNW.$$$ is left by a run that stopped while "
                 "it wrote its new files; the next run undoes it before its own copy."}),
    [](const auto& info) { return std::string(info.param.name); });

// A drive with room for the bytes but not for the files: a create fails on a
// full disk, and the line names that create and the full disk, as the host
// gave it, not a guess from what the disk shows afterwards.
TEST_F(Settle, ADiskWithoutRoomForANewFileSaysItIsFull) {
    older_files_and_a_renamed_installer();
    uint64_t held = 1;  // the tmpfs's own root
    for (auto it = fs::recursive_directory_iterator(root() + "/C");
         it != fs::recursive_directory_iterator(); ++it)
        ++held;
    SmallDisk disk(root() + "/C", 64 << 20, held + 2);
    if (!disk.error().empty()) GTEST_SKIP() << disk.error();
    LauncherResult r = run_launcher(args(true), std::nullopt, root());
    EXPECT_TRUE(r.exit_code == 11 || r.exit_code == 12) << r.err << r.out;
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("It could not (create|write|directory commit) C:\\\\[^ ]*: the disk "
                          "is full; free room on drive C:, then run again\\.")))
        << r.out;
    EXPECT_TRUE(all_older());
}

// A drive without room for the ten new files beside the old ones: code 12
// with nothing written, and the line says by how much the disk is too full.
TEST_F(Settle, ADiskTooFullSaysByHowMuch) {
    older_files_and_a_renamed_installer();
    SmallDisk disk(root() + "/C", 1 << 20);
    if (!disk.error().empty()) GTEST_SKIP() << disk.error();
    struct statvfs st;
    ASSERT_EQ(statvfs((root() + "/C").c_str(), &st), 0);
    // The ten files in whole blocks, and one for the journal.
    uint64_t need = 1;
    for (int i = 0; i < PAYLOAD_FILES; ++i) need += (files[i].size + st.f_frsize - 1) / st.f_frsize;
    const uint64_t lacks = (need - st.f_bavail) * st.f_frsize;
    std::set<std::string> before = game_files();
    const std::regex too_full(
        "The disk is too full: drive C: lacks ([0-9,]+) bytes of the room that the ten new "
        "files need beside the old ones; free that much there, then run again\\.");

    // --verify asks the same check before any run, in the same words.
    LauncherResult verify = run_launcher({"--verify", "--drive", "C=" + root() + "/C", installer()},
                                         std::nullopt, root());
    std::smatch v;
    EXPECT_TRUE(std::regex_search(verify.out, v, too_full)) << verify.out << verify.err;

    LauncherResult r = run_launcher(args(true), std::nullopt, root());
    EXPECT_EQ(r.exit_code, 12) << r.err << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, too_full)) << r.out;
    if (!v.empty()) EXPECT_EQ(v.str(0), m.str(0));
    std::string n = m[1];
    n.erase(std::remove(n.begin(), n.end(), ','), n.end());
    EXPECT_EQ(std::stoull(n), lacks) << r.out;
    EXPECT_NE(r.out.find("; the game directory is as it was."), std::string::npos) << r.out;
    EXPECT_TRUE(all_older());
    EXPECT_EQ(leftovers(before), (std::map<std::string, size_t>{}));
}

// A stop whose settle cannot finish: while the second file is written, the
// first new file's name is taken by a folder that holds a file of the
// user's, so the undo cannot remove it. The words name the journal and that
// folder and say what to do; once done, the next run settles and installs.
TEST_F(Settle, ASettleThatCannotFinishNamesWhatBlocksIt) {
    older_files_and_a_renamed_installer();
    PermGate gate;
    ASSERT_TRUE(gate.hold_reads(installer())) << "needs root: " << gate.error();
    LauncherRun run = start_launcher(args(true), std::nullopt, root());
    const std::string first = game() + "/WRNEW000.$$$";
    bool sent = false;
    gate.serve([&] { return launcher_ended(run); },
               [&](const std::string&) {
                   std::error_code ec;
                   if (sent || fs::file_size(game() + "/Data/WRNEW001.$$$", ec) == 0 || ec) return;
                   fs::remove(first);
                   fs::create_directory(first);
                   std::ofstream(first + "/mine.txt") << "the user's\r\n";
                   kill(run.pid, SIGTERM);
                   sent = true;
               });
    LauncherResult r = finish_launcher(run);
    ASSERT_TRUE(sent) << "the second file was never being written: " << r.err;
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
    const std::string host = fs::canonical(game()).string();
    EXPECT_NE(r.err.find("The copy under way could not be settled: its journal "
                         "C:\\games\\wreck\\WRJOURNW.$$$ stays, since "
                         "C:\\games\\wreck\\WRNEW000.$$$ is in the way: remove or rename "
                         "C:\\games\\wreck\\WRNEW000.$$$ (" +
                         host + "/WRNEW000.$$$), then run again."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("Not finished: the run was stopped before the installer ended, and its "
                         "copy in C:\\games\\wreck (host folder " +
                         host +
                         ") is not settled: its journal C:\\games\\wreck\\WRJOURNW.$$$ "
                         "stays, since C:\\games\\wreck\\WRNEW000.$$$ is in the way"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(all_older());
    EXPECT_EQ(read_host_file(first + "/mine.txt"), "the user's\r\n");

    fs::rename(first, root() + "/mine");
    LauncherResult again = run_launcher(args(true), std::nullopt, root());
    EXPECT_EQ(again.exit_code, 0) << again.err << again.out;
    EXPECT_EQ(identical_files(), PAYLOAD_FILES);
    EXPECT_FALSE(fs::exists(journal('W')));
}

// Without a journal, the installer's own names that earlier runs left are
// named by --verify, each with what it is and what to do; nothing is written.
TEST_F(Settle, VerifyNamesTheOwnFilesThatNoJournalLists) {
    older_files_and_a_renamed_installer();
    std::ofstream(game() + "/Data/WROLD004.$$$") << "an old keyboard.cok\r\n";
    std::ofstream(game() + "/WRNEW002.$$$") << "part of a new file";
    std::ofstream(game() + "/WRNEWS.TXT") << "not one of its names";
    std::set<std::string> before = game_files();
    LauncherResult v = run_launcher({"--verify", "--drive", "C=" + root() + "/C", installer()},
                                    std::nullopt, root());
    EXPECT_EQ(v.exit_code, 1) << v.err;
    EXPECT_NE(v.out.find("\nLeft over: C:\\games\\wreck\\WRNEW002.$$$, an incomplete new file that "
                         "a run left; no run removes it: delete it.\n"),
              std::string::npos)
        << v.out;
    EXPECT_NE(v.out.find("\nLeft over: C:\\games\\wreck\\DATA\\WROLD004.$$$, an older file that a "
                         "run could not put back; no run removes it: rename it back if you need "
                         "it.\n"),
              std::string::npos)
        << v.out;
    EXPECT_EQ(v.out.find("WRNEWS.TXT"), std::string::npos) << v.out;
    EXPECT_EQ(game_files(), before);
    EXPECT_TRUE(all_older());
}

// A run that completes what an earlier run's journal says was placed, and
// whose own copy then fails, reports success; the line still says what the
// disk holds: here the journal's one file is a folder of the user's, and no
// file matches the check table.
TEST_F(Settle, AReportedSuccessSaysHowManyFilesMatchTheCheckTable) {
    older_files_and_a_renamed_installer();
    fs::remove(game() + "/voodo2c.exe");
    fs::create_directory(game() + "/voodo2c.exe");
    std::ofstream(journal('P'), std::ios::binary) << "WRJ1\r\nvoodo2c.exe 000 -\r\nEND\r\n";
    LauncherResult r = run_launcher(args(true), std::nullopt, root());
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_EQ(r.out.rfind("Installed: the installer reports success in C:\\games\\wreck (host "
                          "folder ",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("but only 0 of the ten files there match the installer file's check "
                         "table (3dfxwrec --verify shows which)."),
              std::string::npos)
        << r.out;
}
