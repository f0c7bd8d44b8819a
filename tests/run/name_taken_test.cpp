// A new file's name taken by another process after the check that found it
// free: while the new files are written (the rename's own look finds it
// taken), and within the placing's rename itself, between that look and the
// rename that never replaces (the kernel refuses it). Either way the copy is
// undone and the outcome names the name and what to do. The run is held
// (fanotify) at a real file access while the test process, as another program
// would, moves a file of its own in under that name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "install_fixture.h"
#include "install_layout.h"
#include "perm_gate.h"
#include "run_fixture.h"
#include "run_launcher.h"
#include "session_tree.h"

namespace fs = std::filesystem;

namespace {

struct Moment {
    const char* name;
    bool
        in_the_rename;  // held at the rename's open of the new file, else in a read of the installer
};

void PrintTo(const Moment& m, std::ostream* os) { *os << m.name; }

class NameTaken : public support::DemoTest, public ::testing::WithParamInterface<Moment> {};
class AsideTaken : public support::DemoTest {};

}  // namespace

TEST_P(NameTaken, TheCopyIsUndoneAndTheLineNamesTheName) {
    use_unmarked_installer();
    // The first target is new to the game directory: the check finds its name free.
    const std::string taken = game() + "/" + payload_host_name(0);
    ASSERT_FALSE(fs::exists(taken));
    const support::Tree before = support::snapshot(game());

    // The other program's file, made beside the game and moved in.
    const std::string theirs = root() + "/theirs.txt";
    std::ofstream(theirs) << "another program's\r\n";

    PermGate gate;
    const bool in_rename = GetParam().in_the_rename;
    ASSERT_TRUE(in_rename ? gate.hold_opens_in(game()) : gate.hold_reads(root() + "/3DfxWrec.exe"))
        << "needs root: " << gate.error();
    LauncherRun run = start_launcher(
        {"--unattended", "--no-config", "--drive", "C=" + root() + "/C", root() + "/3DfxWrec.exe"},
        std::nullopt, root());
    bool took = false;
    gate.serve(
        [&] { return launcher_ended(run); },
        [&](const std::string& path) {
            if (took) return;
            std::error_code ec;
            if (in_rename) {
                // The placing's rename opens the new file once it has
                // found the target's name free (the journal says P).
                if (path != game() + "/WRNEW000.$$$" || !fs::exists(game() + "/WRJOURNP.$$$", ec))
                    return;
            } else if (fs::file_size(game() + "/WRNEW000.$$$", ec) != files[0].size || ec) {
                return;  // until the first new file is whole
            }
            fs::rename(theirs, taken);
            took = true;
        });
    LauncherResult r = finish_launcher(run);
    ASSERT_TRUE(took) << "the run was never held while it wrote its files: " << r.err << r.out;

    EXPECT_EQ(r.exit_code, 11) << r.err << r.out;
    const std::string host = fs::canonical(game()).string();
    EXPECT_NE(r.out.find("It could not rename C:\\games\\wreck\\WRNEW000.$$$ to "
                         "C:\\games\\wreck\\voodo2c.exe: the name is taken: remove or rename "
                         "C:\\games\\wreck\\voodo2c.exe (" +
                         host + "/voodo2c.exe), then run again."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("the game directory is as it was."), std::string::npos) << r.out;

    // As it was, but for the other program's file, which keeps its bytes.
    support::Tree after = support::snapshot(game());
    EXPECT_EQ(read_host_file(taken), "another program's\r\n");
    after.erase(payload_host_name(0));
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [path, e] : after) {
        auto it = before.find(path);
        if (it == before.end()) {
            ADD_FAILURE() << path << " was left by the run";
            continue;
        }
        EXPECT_EQ(e.size, it->second.size) << path;
    }

    // With the name free again, the next run installs.
    fs::remove(taken);
    LauncherResult again = run_launcher(
        {"--unattended", "--no-config", "--drive", "C=" + root() + "/C", root() + "/3DfxWrec.exe"},
        std::nullopt, root());
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_EQ(identical_files(), PAYLOAD_FILES);
}

INSTANTIATE_TEST_SUITE_P(Moments, NameTaken,
                         ::testing::Values(Moment{"WhileTheFilesAreWritten", false},
                                           Moment{"BetweenTheRenamesLookAndTheRename", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An old file's aside name taken by another process while the new files are
// written: the old file never moves, so the file under the aside's name is
// the other program's. The line names it as the one in the way, not the old
// file, and with that file gone the next run undoes the copy and installs.
TEST_F(AsideTaken, TheLineNamesTheOtherFileAndTheOldFileStays) {
    use_unmarked_installer();
    const std::string target = game() + "/" + payload_host_name(0);
    std::ofstream(target) << "the old file\r\n";
    const std::string aside = game() + "/WROLD000.$$$";
    ASSERT_FALSE(fs::exists(aside));

    PermGate gate;
    ASSERT_TRUE(gate.hold_reads(root() + "/3DfxWrec.exe")) << "needs root: " << gate.error();
    const std::vector<std::string> args = {"--unattended", "--no-config", "--drive",
                                           "C=" + root() + "/C", root() + "/3DfxWrec.exe"};
    LauncherRun run = start_launcher(args, std::nullopt, root());
    bool took = false;
    gate.serve([&] { return launcher_ended(run); },
               [&](const std::string&) {
                   std::error_code ec;
                   if (took || fs::file_size(game() + "/WRNEW000.$$$", ec) != files[0].size || ec)
                       return;
                   std::ofstream(aside) << "another program's\r\n";
                   took = true;
               });
    LauncherResult r = finish_launcher(run);
    ASSERT_TRUE(took) << "the run was never held while it wrote its files: " << r.err << r.out;

    EXPECT_EQ(r.exit_code, 11) << r.err << r.out;
    EXPECT_NE(r.out.find("since C:\\games\\wreck\\WROLD000.$$$ is in the way: remove or rename "
                         "C:\\games\\wreck\\WROLD000.$$$"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_host_file(target), "the old file\r\n");
    EXPECT_EQ(read_host_file(aside), "another program's\r\n");

    // Done as the line says: the next run settles the copy and installs.
    fs::remove(aside);
    LauncherResult again = run_launcher(args, std::nullopt, root());
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_EQ(identical_files(), PAYLOAD_FILES);
}
