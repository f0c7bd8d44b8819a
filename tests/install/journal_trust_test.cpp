// What the copy may trust in a journal that it finds, how a rename cut off
// between its link and its unlink is settled, in which order the copy's
// changes reach the disk, its room check, and what its result and its record
// (install_why) say when an earlier run's install was completed first.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chunk_hook.h"
#include "dos_fs.h"
#include "ega.h"
#include "install.h"
#include "install_fixture.h"
#include "pc.h"
#include "video.h"

namespace fs = std::filesystem;

namespace {

const char* const GAME_DOS = "games\\wreck";

// Every entry below `root`: a file's bytes and permission bits, a link's
// target, "dir" for a folder.
std::map<std::string, std::string> contents(const std::string& root) {
    std::map<std::string, std::string> t;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        if (e.is_symlink())
            t[rel] = "link to " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            t[rel] = "dir";
        else
            t[rel] = read_host_file(e.path().string()) + " mode " +
                     std::to_string((unsigned)e.status().permissions());
    }
    return t;
}

std::string old_bytes(int i) { return "an older " + std::string(files[i].name); }

class Journal : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        setmode(16);
    }
    void TearDown() override {
        host::files_set_rename_hook(nullptr);
        host::files_set_fault_hook(nullptr);
        InstallFixture::TearDown();
    }
    int16_t install() { return install_software('C', GAME_DOS); }
    std::string game(const std::string& rel = "") const {
        return scratch / (std::string(GAME) + (rel.empty() ? "" : "/" + rel));
    }
    void old_files() const {
        for (int i = 0; i < PAYLOAD_FILES; ++i)
            scratch.write(std::string(GAME) + "/" + payload_host_name(i), old_bytes(i));
    }
    // The ten targets as they are now, and the installer's own names.
    std::map<std::string, std::string> targets() const {
        std::map<std::string, std::string> t;
        for (int i = 0; i < PAYLOAD_FILES; ++i)
            t[payload_host_name(i)] = scratch.read(std::string(GAME) + "/" + payload_host_name(i));
        return t;
    }
    std::map<std::string, std::string> all_old() const {
        std::map<std::string, std::string> t;
        for (int i = 0; i < PAYLOAD_FILES; ++i) t[payload_host_name(i)] = old_bytes(i);
        return t;
    }
    std::map<std::string, std::string> all_new() const {
        std::map<std::string, std::string> t;
        for (int i = 0; i < PAYLOAD_FILES; ++i)
            t[payload_host_name(i)] = payload_slice(installer, i);
        return t;
    }
    std::vector<std::string> own_names() const {
        std::vector<std::string> out;
        for (const std::string& f : game_files())
            if (f.find(".$$$") != std::string::npos) out.push_back(f);
        return out;
    }
    // Runs a copy in a child process that `hook` ends (by SIGKILL) at a rename.
    void crash_at_rename(
        std::function<void(uint32_t n, const std::string& from, const std::string& to)> hook,
        std::function<bool(uint32_t n, const std::string& from, const std::string& to)> refuse =
            nullptr) {
        fflush(stdout);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            host::files_set_rename_hook(
                [&](uint32_t n, const std::string& f, const std::string& t) {
                    hook(n, f, t);
                    return !(refuse && refuse(n, f, t));
                });
            install();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the run was to be ended at a rename: " << status;
    }
    // A second run whose copy Esc ends at its first chunk: what is left is
    // what its settling made of the directory.
    int16_t settle_then_escape() {
        set_chunk_hook([](uint32_t n) {
            if (n == 1) host::kb_push(27, 1);
        });
        const int16_t t = install();
        set_chunk_hook(nullptr);
        return t;
    }
};

// A rename that a host makes by a link and an unlink, cut off between the
// two: both names hold the one file.
void link_only(const std::string& from, const std::string& to) {
    const std::string a = host::drives_host_path(from.c_str());
    const std::string b = host::drives_host_path(to.c_str());
    ASSERT_FALSE(a.empty() || b.empty()) << from << " -> " << to;
    ASSERT_EQ(link(a.c_str(), b.c_str()), 0) << a << " -> " << b << ": " << strerror(errno);
}

bool own(const std::string& dos, const char* prefix) {
    return dos.find(prefix) != std::string::npos;
}
bool is_target(const std::string& dos) { return dos.find(".$$$") == std::string::npos; }

// ---------------------------------------------------------------- journals not of this installer

struct Planted {
    const char* what;
    char phase;
    std::string text;
    std::function<void(const ScratchDir&)> setup;  // more files planted
    // What install_leftover sees: '?', or the later phase where two journal
    // names lie, since only a rename tells one file from two.
    char seen = '?';
};

void PrintTo(const Planted& p, std::ostream* os) { *os << p.what; }

const std::string HEAD = "WRJ1\r\n", END = "END\r\n";

// The installer's own journal lines for its ten targets, numbered from `first`.
std::string ten_lines(int first) {
    std::string t;
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        char line[64];
        snprintf(line, sizeof line, "%s %03d -\r\n", files[i].name, first + i);
        t += line;
    }
    return t;
}

void plant(const ScratchDir& s, const std::string& rel, const std::string& bytes) {
    s.write("C/Games/Wreck/" + rel, bytes);
}

const Planted PLANTED[] = {
    {"AnUndoThatDeletesAUsersFile", 'U', HEAD + "SAVE.DAT 000 -\r\n" + END, nullptr},
    {"APlacingThatReplacesAUsersFile", 'P', HEAD + "SAVE.DAT 000 001\r\n" + END,
     [](const ScratchDir& s) { plant(s, "WRNEW000.$$$", "planted bytes"); }},
    {"ANameThroughALink", 'U', HEAD + "ELSEWHERE\\SAVE.DAT 000 -\r\n" + END,
     [](const ScratchDir& s) {
         s.write("C/Other/SAVE.DAT", "the user's save elsewhere");
         fs::create_directory_symlink(s / "C/Other", s / "C/Games/Wreck/ELSEWHERE");
     }},
    {"AnUnknownName", 'U', HEAD + "README.TXT 000 -\r\n" + END, nullptr},
    {"ATargetTwice", 'U', HEAD + "voodo2c.exe 000 -\r\nvoodo2c.exe 001 -\r\n" + END, nullptr},
    {"ANumberOfFourDigits", 'U', HEAD + "voodo2c.exe 1000 -\r\n" + END, nullptr},
    {"ANumberOfTwoDigits", 'P', HEAD + "voodo2c.exe 00 000\r\n" + END,
     [](const ScratchDir& s) { plant(s, "WRNEW000.$$$", "planted bytes"); }},
    {"AnEleventhLine", 'U', HEAD + ten_lines(0) + "voodo2c.exe 010 -\r\n" + END, nullptr},
    {"AParentDirectory", 'U', HEAD + "..\\X.DAT 000 -\r\n" + END,
     [](const ScratchDir& s) { s.write("C/Games/X.DAT", "the user's"); }},
    {"AJournalCutShortWhilePlacing", 'P', HEAD + "voodo2c.exe 000 00", nullptr},
    {"ASecondJournalOfItsOwn", 'U', HEAD + "voodo2c.exe 000 -\r\n" + END,
     [](const ScratchDir& s) { plant(s, "WRJOURNW.$$$", HEAD + "voodo2c.exe 001 -\r\n" + END); },
     'U'},
};

class PlantedJournal : public Journal, public ::testing::WithParamInterface<Planted> {};

// Whatever the journal would do, nothing is touched anywhere: the run does
// not install, says 3, and the record names the journal.
TEST_P(PlantedJournal, TouchesNothingAndDoesNotInstall) {
    const Planted& p = GetParam();
    old_files();
    scratch.write("C/Games/Wreck/SAVE.DAT", "the user's save");
    scratch.write(std::string(GAME) + "/WRJOURN" + p.phase + ".$$$", p.text);
    if (p.setup) p.setup(scratch);
    const auto before = contents(scratch.path());

    uint16_t asides = 7;
    EXPECT_EQ(install_leftover('C', GAME_DOS, &asides), p.seen);
    EXPECT_EQ(asides, 0);
    EXPECT_EQ(install(), RESULT_CREATE_ERROR);
    EXPECT_EQ(contents(scratch.path()), before);
    EXPECT_NE(install_why.journal, 0);
    EXPECT_STREQ(install_why.file, "");
    EXPECT_EQ(install_why.settled, 0);
}

INSTANTIATE_TEST_SUITE_P(Journals, PlantedJournal, ::testing::ValuesIn(PLANTED),
                         [](const auto& i) { return std::string(i.param.what); });

// The installer's own journal of ten lines, with the numbers that a run
// gives, is settled: the contrast to the table above.
TEST_F(Journal, ItsOwnJournalOfTenLinesIsSettled) {
    old_files();
    scratch.write(std::string(GAME) + "/WRJOURNW.$$$", HEAD + ten_lines(0) + END);
    plant(scratch, "WRNEW006.$$$", "half written");
    uint16_t asides = 7;
    EXPECT_EQ(install_leftover('C', GAME_DOS, &asides), 'W');
    EXPECT_EQ(asides, 0);
    EXPECT_EQ(install(), RESULT_OK);
    EXPECT_EQ(install_why.settled, 'W');
    EXPECT_EQ(targets(), all_new());
    EXPECT_EQ(own_names(), std::vector<std::string>{});
}

// ---------------------------------------------------------------- renames cut off between link and unlink

struct Cut {
    const char* what;
    // Whether the rename (from, to) is the one that is cut off.
    std::function<bool(const std::string& from, const std::string& to)> at;
    // Whether the run's rename (from, to) fails (so that it undoes).
    std::function<bool(const std::string& from, const std::string& to)> refused;
    bool completes;  // the next run completes the stopped one (else it undoes it)
};

void PrintTo(const Cut& c, std::ostream* os) { *os << c.what; }

// The third target's placing fails, so that the run undoes.
bool third_placing(const std::string& from, const std::string& to) {
    return own(from, "WRNEW") && to.find("newbiggr.pix") != std::string::npos;
}

const Cut CUTS[] = {
    // Target and aside one file.
    {"AnOldFileMovingAside",
     [](auto& from, auto& to) { return is_target(from) && own(to, "WROLD"); }, nullptr, true},
    // New file and target one file.
    {"ANewFileTakingItsName", [](auto& from, auto&) { return own(from, "WRNEW"); }, nullptr, true},
    // Aside and target one file, during an undo.
    {"AnOldFilePutBack", [](auto& from, auto&) { return own(from, "WROLD"); }, third_placing,
     false},
    // Two journal names one file.
    {"TheJournalLeavingW", [](auto& from, auto&) { return own(from, "WRJOURNW"); }, nullptr, true},
    {"TheJournalLeavingP", [](auto& from, auto&) { return own(from, "WRJOURNP"); }, nullptr, true},
    {"TheJournalTurningToUndo", [](auto&, auto& to) { return own(to, "WRJOURNU"); }, third_placing,
     false},
};

class CutRename : public Journal, public ::testing::WithParamInterface<Cut> {};

// The run is ended (SIGKILL) right after the link of the first such rename.
// The next run settles the state, whichever way the crash rule says.
TEST_P(CutRename, IsSettledByTheNextRun) {
    const Cut& c = GetParam();
    old_files();
    crash_at_rename(
        [&](uint32_t, const std::string& from, const std::string& to) {
            if (!c.at(from, to)) return;
            link_only(from, to);
            raise(SIGKILL);
        },
        c.refused
            ? [&](uint32_t, const std::string& f, const std::string& t) { return c.refused(f, t); }
            : std::function<bool(uint32_t, const std::string&, const std::string&)>());
    uint16_t asides = 0;
    const char phase = install_leftover('C', GAME_DOS, &asides);
    ASSERT_NE(phase, 0);
    ASSERT_NE(phase, '?');
    EXPECT_EQ(INSTALL_COMPLETES(phase), c.completes) << phase;

    EXPECT_EQ(settle_then_escape(), c.completes ? RESULT_OK : RESULT_USER_ABORT);
    EXPECT_EQ(install_why.settled, phase);
    EXPECT_EQ(targets(), c.completes ? all_new() : all_old());
    EXPECT_EQ(own_names(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(States, CutRename, ::testing::ValuesIn(CUTS),
                         [](const auto& i) { return std::string(i.param.what); });

// A host whose unlink fails after the link: the rename fails with the file
// under both names, and the run's own undo must still give back every old
// file and leave none of its own names.
class LinkLeft : public Journal, public ::testing::WithParamInterface<Cut> {};

TEST_P(LinkLeft, IsUndoneByTheSameRun) {
    const Cut& c = GetParam();
    old_files();
    int seen = 0;
    host::files_set_rename_hook([&](uint32_t, const std::string& from, const std::string& to) {
        if (!c.at(from, to) || ++seen != 2) return true;
        link_only(from, to);
        return false;
    });
    EXPECT_EQ(install(), RESULT_CREATE_ERROR);
    host::files_set_rename_hook(nullptr);
    EXPECT_GT(seen, 1);
    EXPECT_EQ(targets(), all_old());
    EXPECT_EQ(own_names(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(States, LinkLeft, ::testing::Values(CUTS[0], CUTS[1]),
                         [](const auto& i) { return std::string(i.param.what); });

// ---------------------------------------------------------------- the order of the changes

struct Change {
    host::FileOp op;
    std::string name;
};

std::string dir_of(const std::string& dos) { return dos.substr(0, dos.rfind('\\')); }

// The directories that the commits in changes [from, to) commit; a
// directory committed twice there is reported in *twice.
std::set<std::string> committed(const std::vector<Change>& run, size_t from, size_t to,
                                std::string* twice) {
    std::set<std::string> dirs;
    for (size_t k = from; k < to; ++k)
        if (run[k].op == host::FileOp::commit_dir && !dirs.insert(dir_of(run[k].name)).second)
            *twice = run[k].name;
    return dirs;
}

class Order : public Journal {
protected:
    std::vector<Change> record(std::function<bool(const Change&)> fails = nullptr) {
        std::vector<Change> seen;
        host::files_set_fault_hook([&](uint32_t, host::FileOp op, const std::string& name) {
            seen.push_back({op, name});
            return !(fails && fails(seen.back()));
        });
        install();
        host::files_set_fault_hook(nullptr);
        return seen;
    }
    std::set<std::string> all_dirs() const {
        std::set<std::string> d;
        for (int i = 0; i < PAYLOAD_FILES; ++i)
            d.insert(dir_of(std::string("C:\\") + GAME_DOS + "\\" + files[i].name));
        return d;
    }
};

// Every old file is moved aside, and that committed in each directory once,
// before any new file takes a name; every new file has its name, and that
// committed, before any aside is removed.
TEST_F(Order, AsidesAreCommittedBeforeAnyPlacingAndPlacingsBeforeAnyRemoval) {
    old_files();
    const std::vector<Change> run = record();
    ASSERT_EQ(targets(), all_new());
    size_t last_aside = 0, first_placing = run.size(), last_placing = 0, first_removal = run.size();
    for (size_t k = 0; k < run.size(); ++k) {
        const Change& c = run[k];
        if (c.op == host::FileOp::rename && is_target(c.name)) last_aside = k;
        if (c.op == host::FileOp::rename && own(c.name, "WRNEW")) {
            first_placing = std::min(first_placing, k);
            last_placing = k;
        }
        if (c.op == host::FileOp::remove && own(c.name, "WROLD"))
            first_removal = std::min(first_removal, k);
    }
    ASSERT_LT(first_placing, run.size());
    ASSERT_LT(first_removal, run.size());
    ASSERT_LT(last_aside, first_placing) << "a new file took a name before every old one was aside";
    std::string twice;
    EXPECT_EQ(committed(run, last_aside + 1, first_placing, &twice), all_dirs());
    EXPECT_EQ(twice, "");
    ASSERT_LT(last_placing, first_removal);
    std::set<std::string> placed = committed(run, last_placing + 1, first_removal, &twice);
    for (const std::string& d : all_dirs()) EXPECT_TRUE(placed.count(d)) << d;
}

// A placing that fails is undone in the reverse order: every new file that
// has a name is removed, and that committed, before any old file is put back;
// every old file is back, and that committed, before the new files under
// their own names go.
TEST_F(Order, AnUndoPutsTheOldFilesBackOnlyOnceTheNewOnesAreGone) {
    old_files();
    int placings = 0;
    const std::vector<Change> run = record([&](const Change& c) {
        return c.op == host::FileOp::rename && own(c.name, "WRNEW") && ++placings == 5;
    });
    ASSERT_EQ(targets(), all_old());
    size_t last_unplaced = 0, first_back = run.size(), last_back = 0, first_new_gone = run.size();
    for (size_t k = 0; k < run.size(); ++k) {
        const Change& c = run[k];
        if (c.op == host::FileOp::remove && is_target(c.name)) last_unplaced = k;
        if (c.op == host::FileOp::rename && own(c.name, "WROLD")) {
            first_back = std::min(first_back, k);
            last_back = k;
        }
        if (c.op == host::FileOp::remove && own(c.name, "WRNEW"))
            first_new_gone = std::min(first_new_gone, k);
    }
    ASSERT_GT(last_unplaced, 0u) << "the four placed new files were not removed";
    ASSERT_LT(first_back, run.size());
    ASSERT_LT(last_unplaced, first_back);
    std::string twice;
    EXPECT_EQ(committed(run, last_unplaced + 1, first_back, &twice), all_dirs());
    EXPECT_EQ(twice, "");
    ASSERT_LT(last_back, first_new_gone);
    EXPECT_EQ(committed(run, last_back + 1, first_new_gone, &twice), all_dirs());
}

// ---------------------------------------------------------------- false results

struct SecondRun {
    const char* what;
    int16_t alone;  // the result this end gives a run with nothing to settle
    std::function<void()> arrange;
};

void PrintTo(const SecondRun& s, std::ostream* os) { *os << s.what; }

const SecondRun SECOND_RUNS[] = {
    {"EndedByEsc", RESULT_USER_ABORT,
     [] {
         set_chunk_hook([](uint32_t n) {
             if (n == 3) host::kb_push(27, 1);
         });
     }},
    {"APlacingRefused", RESULT_CREATE_ERROR,
     [] {
         host::files_set_rename_hook([](uint32_t, const std::string& from, const std::string& to) {
             return !third_placing(from, to);
         });
     }},
    {"AWriteRefused", RESULT_UNPACK_ERROR,
     [] {
         host::files_set_fault_hook([](uint32_t, host::FileOp op, const std::string&) {
             return op != host::FileOp::write;
         });
     }},
};

class AfterACompletedInstall : public Journal, public ::testing::WithParamInterface<SecondRun> {};

// An earlier run stopped while placing; the next run completes it, then its
// own copy ends and is undone. The game holds the patch: the result says
// "installed", the record says how.
TEST_P(AfterACompletedInstall, TheResultSaysInstalled) {
    const SecondRun& s = GetParam();
    old_files();
    int placings = 0;
    crash_at_rename([&](uint32_t, const std::string& from, const std::string&) {
        if (own(from, "WRNEW") && ++placings == 4) raise(SIGKILL);
    });
    s.arrange();
    const int16_t t = install();
    set_chunk_hook(nullptr);
    host::files_set_rename_hook(nullptr);
    host::files_set_fault_hook(nullptr);
    EXPECT_EQ(t, RESULT_OK);
    EXPECT_EQ(install_why.settled, 'P');
    EXPECT_EQ(install_why.journal, 0);
    EXPECT_EQ(targets(), all_new());
    EXPECT_EQ(own_names(), std::vector<std::string>{});

    // The same end without an earlier run to complete says what it is.
    s.arrange();
    EXPECT_EQ(install(), s.alone);
    set_chunk_hook(nullptr);
    host::files_set_rename_hook(nullptr);
    host::files_set_fault_hook(nullptr);
    EXPECT_EQ(targets(), all_new());
}

INSTANTIATE_TEST_SUITE_P(Ends, AfterACompletedInstall, ::testing::ValuesIn(SECOND_RUNS),
                         [](const auto& i) { return std::string(i.param.what); });

// ---------------------------------------------------------------- settling first, checking first

// An earlier run's undo that cannot finish (its old file cannot take its name
// back) stops the next run before it writes anything: no copy beside a stale
// journal. The record names the journal and the file.
TEST_F(Journal, AnEarlierRunThatCannotBeSettledStopsTheCopy) {
    old_files();
    bool aside = false;
    auto refuse = [&](uint32_t, const std::string& from, const std::string& to) {
        if (is_target(from)) aside = true;
        return !(aside && is_target(to));
    };
    host::files_set_rename_hook(refuse);
    EXPECT_EQ(install(), RESULT_CREATE_ERROR);
    EXPECT_EQ(install_why.journal, 'U');
    const auto left = contents(scratch.path());

    EXPECT_EQ(install(), RESULT_CREATE_ERROR);
    EXPECT_EQ(contents(scratch.path()), left);
    EXPECT_EQ(install_why.journal, 'U');
    EXPECT_NE(std::string(install_why.file).find("voodo2c.exe"), std::string::npos)
        << install_why.file;
    host::files_set_rename_hook(nullptr);
}

// A target's folder that is a plain file: refused before a journal is made,
// so nothing at all is written, and the record names the folder.
TEST_F(Journal, ATargetFolderThatIsAFileIsRefusedBeforeAnythingIsWritten) {
    fs::remove_all(game("Data/Races"));
    scratch.write(std::string(GAME) + "/Data/Races", "not a folder");
    const auto before = contents(scratch.path());
    EXPECT_EQ(install(), RESULT_CREATE_ERROR);
    EXPECT_EQ(contents(scratch.path()), before);
    EXPECT_NE(std::string(install_why.file).find("DATA\\RACES"), std::string::npos)
        << install_why.file;
}

// Another program takes a target's name just before the new file would: the
// placing is undone, that program's file stays, and the record names it.
TEST_F(Journal, ANameTakenByAnotherProgramIsNamedInTheRecord) {
    host::files_set_rename_hook([&](uint32_t, const std::string& from, const std::string& to) {
        if (own(from, "WRNEW") && to.find("Wrec3Dfx.bat") != std::string::npos)
            scratch.write(std::string(GAME) + "/Wrec3Dfx.bat", "another program's");
        return true;
    });
    EXPECT_EQ(install(), RESULT_CREATE_ERROR);
    host::files_set_rename_hook(nullptr);
    EXPECT_NE(std::string(install_why.file).find("Wrec3Dfx.bat"), std::string::npos)
        << install_why.file;
    EXPECT_EQ(install_why.journal, 0);
    EXPECT_EQ(game_files(), std::vector<std::string>{"Wrec3Dfx.bat"});
    EXPECT_EQ(scratch.read(std::string(GAME) + "/Wrec3Dfx.bat"), "another program's");
}

// ---------------------------------------------------------------- what a replaced file keeps

TEST_F(Journal, AReplacedFileKeepsItsPermissions) {
    old_files();
    ASSERT_EQ(chmod(game("wrec_FAQ.txt").c_str(), 0604), 0);
    ASSERT_EQ(chmod(game("Data/keyboard.cok").c_str(), 0640), 0);
    EXPECT_EQ(install(), RESULT_OK);
    EXPECT_EQ(targets(), all_new());
    struct stat st;
    ASSERT_EQ(stat(game("wrec_FAQ.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    ASSERT_EQ(stat(game("Data/keyboard.cok").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Run by another user than root, the copy may not give a new file the owner
// of a target that is root's: that target is refused before anything is
// written, and the record names it.
TEST_F(Journal, ATargetWhoseOwnerCannotBeKeptIsRefusedBeforeAnythingIsWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make files of two users";
    old_files();
    const uid_t nobody = 65534;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    for (auto& e : fs::recursive_directory_iterator(scratch.path()))
        ASSERT_EQ(lchown(e.path().c_str(), nobody, nobody), 0) << e.path();
    ASSERT_EQ(lchown(game("Data/keyboard.cok").c_str(), 0, 0), 0);
    const auto before = contents(scratch.path());
    const std::string report = "/tmp/keep-owner-report-" + std::to_string(getpid());
    fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(77);
        const int16_t t = install();
        std::ofstream out(report);
        out << t << " " << install_why.file;
        out.close();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become another user";
    const std::string got = read_host_file(report);
    unlink(report.c_str());
    EXPECT_EQ(got.substr(0, 2), "3 ") << got;
    EXPECT_NE(got.find("keyboard.cok"), std::string::npos) << got;
    EXPECT_EQ(contents(scratch.path()), before);
}

// ---------------------------------------------------------------- room first

// The pages of 4 KiB that the copy asks for: each new file in whole pages,
// and the journal's.
uint64_t pages_needed() {
    uint64_t p = 1;
    for (int i = 0; i < PAYLOAD_FILES; ++i) p += (files[i].size + 4095) / 4096;
    return p;
}

struct Room {
    const char* what;
    int64_t spare_pages;  // beyond what the copy asks for
    bool older_files;
};

void PrintTo(const Room& r, std::ostream* os) { *os << r.what; }

class RoomFirst : public Journal, public ::testing::WithParamInterface<Room> {};

// C: is a tmpfs of exactly the room that the copy asks for, or a page less,
// in a mount namespace of a child process. A page short: result 2 with
// nothing written, the record says by how much. Exactly enough: it installs.
TEST_P(RoomFirst, TheDriveIsAskedBeforeAnythingIsWritten) {
    ASSERT_EQ(sysconf(_SC_PAGESIZE), 4096);
    const Room& r = GetParam();
    const std::string report = scratch / "report";
    fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::ofstream out(report);
        auto fail = [&](const std::string& why) {
            out << why;
            out.close();
            _exit(1);
        };
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(77);
        uint64_t pages = pages_needed() + (r.older_files ? PAYLOAD_FILES : 0);
        const std::string opts = "size=" + std::to_string((pages + r.spare_pages) * 4096);
        if (mount("tmpfs", (scratch / "C").c_str(), "tmpfs", 0, opts.c_str()) != 0) _exit(77);
        // The drive holds the folder that it was mapped on: mapped again, it is the tmpfs.
        std::string err;
        if (!host::drives_map('C', scratch / "C", &err)) fail(err);
        for (const char* d : {"Data/PixelMap", "Data/Races", "Data/64x48x8/Fonts"})
            scratch.mkdirs(std::string(GAME) + "/" + d);
        if (r.older_files) old_files();
        const auto before = contents(scratch / "C");
        const int16_t t = install();
        if (r.spare_pages < 0) {
            if (t != RESULT_UNPACK_ERROR) fail("result " + std::to_string(t) + ", not 2");
            if (contents(scratch / "C") != before) fail("the run wrote to the disk");
            if (install_why.lacked != uint32_t(-r.spare_pages) * 4096)
                fail("lacked " + std::to_string(install_why.lacked));
        } else {
            if (t != RESULT_OK) fail("result " + std::to_string(t) + ", not 0");
            if (targets() != all_new()) fail("not installed");
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this sandbox lets no process mount a tmpfs";
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_host_file(report);
}

INSTANTIATE_TEST_SUITE_P(Disks, RoomFirst,
                         ::testing::Values(Room{"APageShort", -1, false},
                                           Room{"ExactlyEnough", 0, false},
                                           Room{"APageShortOverOlderFiles", -1, true},
                                           Room{"ExactlyEnoughOverOlderFiles", 0, true}),
                         [](const auto& i) { return std::string(i.param.what); });

}  // namespace
