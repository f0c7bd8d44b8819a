// The copy as one transaction: a failure of any one file change, or a crash
// at any one of them, leaves the game directory with every old file or every
// new one, never a mix, and the next run leaves none of the copy's own names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "chunk_hook.h"
#include "dos_fs.h"
#include "ega.h"
#include "pc.h"
#include "install.h"
#include "install_fixture.h"
#include "session_tree.h"
#include "video.h"

namespace {

struct Change {
    host::FileOp op;
    std::string name;
};

// The game directory: older copies of the ten files, or none.
enum class Before { older_files, empty };

class Transaction : public InstallFixture, public ::testing::WithParamInterface<Before> {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        setmode(16);
        if (GetParam() == Before::older_files)
            for (int i = 0; i < PAYLOAD_FILES; ++i)
                scratch.write(std::string(GAME) + "/" + payload_host_name(i),
                              "an older " + std::string(files[i].name));
        before = game_tree();
        for (const std::string& f : game_files())
            before_bytes[f] = scratch.read(std::string(GAME) + "/" + f);
    }
    void TearDown() override {
        host::files_set_fault_hook(nullptr);
        InstallFixture::TearDown();
    }

    int16_t install() { return install_software('C', "games\\wreck"); }

    // Every file below the game directory with a digest of its bytes.
    std::map<std::string, std::string> game_tree() const {
        std::map<std::string, std::string> t;
        for (const std::string& f : game_files())
            t[f] = digest(scratch.read(std::string(GAME) + "/" + f));
        return t;
    }
    std::map<std::string, std::string> all_new() const {
        std::map<std::string, std::string> t;
        for (int i = 0; i < PAYLOAD_FILES; ++i)
            t[payload_host_name(i)] = digest(payload_slice(installer, i));
        return t;
    }
    static std::string digest(const std::string& bytes) {
        return std::to_string(bytes.size()) + " bytes, hash " +
               std::to_string(std::hash<std::string>()(bytes));
    }
    // The changes of a whole run, in order, as the fault hook sees them.
    std::vector<Change> changes_of_a_run() {
        std::vector<Change> seen;
        host::files_set_fault_hook([&](uint32_t, host::FileOp op, const std::string& name) {
            seen.push_back({op, name});
            return true;
        });
        EXPECT_EQ(install(), RESULT_OK);
        host::files_set_fault_hook(nullptr);
        restore();
        return seen;
    }
    // The directory as it was before the run.
    void restore() {
        std::filesystem::remove_all(scratch / GAME);
        for (const char* d : {"Data/PixelMap", "Data/Races", "Data/64x48x8/Fonts"})
            scratch.mkdirs(std::string(GAME) + "/" + d);
        for (auto& [name, bytes] : before_bytes)
            scratch.write(std::string(GAME) + "/" + name, bytes);
    }

    std::map<std::string, std::string> before;        // digests
    std::map<std::string, std::string> before_bytes;  // the bytes themselves
};

// The index of the change that moves the journal on from phase `from`: from
// W, the end of the writing (a run stopped before it is undone, one stopped
// after it completed); from P, the end of the placing (a failure after it
// and its commit leaves the installation standing).
size_t journal_leaves(const std::vector<Change>& run, const char* from) {
    for (size_t k = 0; k < run.size(); ++k)
        if (run[k].op == host::FileOp::rename && run[k].name.find(from) != std::string::npos)
            return k;
    return run.size();
}

const char* op_name(host::FileOp op) {
    switch (op) {
        case host::FileOp::create: return "create";
        case host::FileOp::write: return "write";
        case host::FileOp::commit: return "commit";
        case host::FileOp::rename: return "rename";
        case host::FileOp::remove: return "remove";
        case host::FileOp::commit_dir: return "directory commit";
    }
    return "?";
}

// The k-th change of the run fails, for every k. Until the asides are
// removed the run is undone and the result screen says why: 3 for a name
// that could not be created or renamed, 2 for bytes that could not be
// written or committed. Once only asides and the journal are left to
// remove, the installation stands and the next run removes them.
TEST_P(Transaction, AFailureAtAnyChangeLeavesAllOldOrAllNew) {
    const std::vector<Change> run = changes_of_a_run();
    ASSERT_GT(run.size(), 230u);
    // The 1-based number of the commit of the journal's move out of P.
    const size_t placed = journal_leaves(run, "WRJOURNP") + 2;
    ASSERT_LT(placed, run.size());
    for (size_t k = 1; k <= run.size(); ++k) {
        const Change& c = run[k - 1];
        SCOPED_TRACE("the " + std::string(op_name(c.op)) + " of " + c.name + ", change " +
                     std::to_string(k));
        host::files_set_fault_hook(
            [k](uint32_t n, host::FileOp, const std::string&) { return n != k; });
        const int16_t t = install();
        host::files_set_fault_hook(nullptr);
        if (k > placed) {
            EXPECT_EQ(t, RESULT_OK);
            EXPECT_EQ(install(), RESULT_OK);  // removes what was left
            EXPECT_EQ(game_tree(), all_new());
        } else {
            const bool named = c.op == host::FileOp::create || c.op == host::FileOp::rename;
            EXPECT_EQ(t, named ? RESULT_CREATE_ERROR : RESULT_UNPACK_ERROR);
            EXPECT_EQ(game_tree(), before);
        }
        restore();
        if (HasFailure()) return;
    }
}

// The process ends for real (SIGKILL) at the k-th change, before it is made,
// for every k. The next run settles what was left before its own copy, which
// Esc ends at once: the directory then holds every old file (the new ones
// were still being written) or every new one, and no own name. Where the
// next run completed the stopped one, the patch is installed and its result
// says so, whatever became of its own copy.
TEST_P(Transaction, ACrashAtAnyChangeIsSettledByTheNextRun) {
    const std::vector<Change> run = changes_of_a_run();
    const size_t placing = journal_leaves(run, "WRJOURNW");
    ASSERT_LT(placing, run.size());
    // The 1-based number of the removal of the last journal.
    size_t dropped = run.size();
    while (dropped > 0 && !(run[dropped - 1].op == host::FileOp::remove &&
                            run[dropped - 1].name.find("WRJOURNR") != std::string::npos))
        --dropped;
    ASSERT_GT(dropped, placing);
    for (size_t k = 1; k <= run.size(); ++k) {
        const Change& c = run[k - 1];
        SCOPED_TRACE("a crash at the " + std::string(op_name(c.op)) + " of " + c.name +
                     ", change " + std::to_string(k));
        fflush(stdout);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            host::files_set_fault_hook([k](uint32_t n, host::FileOp, const std::string&) {
                if (n == k) raise(SIGKILL);
                return true;
            });
            install();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        set_chunk_hook([](uint32_t n) {
            if (n == 1) host::kb_push(27, 1);
        });
        const bool completes = k > placing + 1 && k <= dropped;
        EXPECT_EQ(install(), completes ? RESULT_OK : RESULT_USER_ABORT);
        set_chunk_hook(nullptr);
        EXPECT_EQ(game_tree(), k <= placing + 1 ? before : all_new());
        restore();
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Directories, Transaction,
                         ::testing::Values(Before::older_files, Before::empty), [](const auto& i) {
                             return std::string(i.param == Before::older_files ? "OverOlderFiles"
                                                                               : "IntoAnEmptyGame");
                         });

// A journal that is not the installer's own (a name that leaves the game
// directory) is refused: nothing outside is touched and the run gives 3.
TEST_F(InstallFixture, AJournalNamingAFileOutsideTheGameIsRefused) {
    setmode(16);
    scratch.write("C/Games/OUTSIDE.TXT", "the user's");
    scratch.write("C/Games/WROLD000.$$$", "elsewhere");
    scratch.write(std::string(GAME) + "/WRJOURNR.$$$",
                  "WRJ1\r\n..\\OUTSIDE.TXT 000 000\r\nEND\r\n");
    EXPECT_EQ(install_software('C', "games\\wreck"), RESULT_CREATE_ERROR);
    EXPECT_EQ(scratch.read("C/Games/OUTSIDE.TXT"), "the user's");
    EXPECT_EQ(scratch.read("C/Games/WROLD000.$$$"), "elsewhere");
}

// A journal cut short while it was written: the run that wrote it had made
// nothing else yet, so it is only removed.
TEST_F(InstallFixture, AJournalCutShortIsRemovedAndTheRunInstalls) {
    setmode(16);
    scratch.write(std::string(GAME) + "/WRJOURNW.$$$", "WRJ1\r\nvoodo2c.exe 00");
    EXPECT_EQ(install_software('C', "games\\wreck"), RESULT_OK);
    for (const std::string& f : game_files()) EXPECT_EQ(f.find(".$$$"), std::string::npos) << f;
}

}  // namespace
