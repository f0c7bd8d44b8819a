// What stops an install before it writes anything, said twice: by --verify,
// which runs no install but asks the check that the install makes first, and
// by the outcome line of a real unattended run. Both must name the same file
// and the same cause, and neither may change the game directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "install_fixture.h"
#include "install_layout.h"
#include "run_fixture.h"
#include "run_launcher.h"
#include "session_tree.h"

namespace fs = std::filesystem;

namespace {

struct Blocked {
    const char* name;
    std::function<void(const std::string& root)> setup;
    bool on_a_cdrom;    // the game lies on D:, mounted as a CD-ROM, and is the target
    const char* file;   // the DOS name that both must name
    const char* cause;  // words of the cause that both must give
};

void PrintTo(const Blocked& b, std::ostream* os) { *os << b.name; }

const char GAME_ON_C[] = "C:\\games\\wreck";

// The sentence that begins "It could not create" in `text`, up to its end.
std::string could_not(const std::string& text) {
    size_t a = text.find("It could not create ");
    if (a == std::string::npos) return "";
    size_t b = text.find(". ", a);
    size_t nl = text.find('\n', a);
    return text.substr(a, std::min(b == std::string::npos ? text.size() : b + 1, nl) - a);
}

class InstallStopsBeforeWriting : public support::DemoTest,
                                  public ::testing::WithParamInterface<Blocked> {
protected:
    std::vector<std::string> args(const char* mode) const {
        std::vector<std::string> a = {mode, "--no-config"};
        if (GetParam().on_a_cdrom) {
            a.insert(a.end(),
                     {"--dosbox-conf", root() + "/dosbox.conf", "--target", "D:\\GAMES\\WRECK"});
        } else {
            a.insert(a.end(), {"--drive", "C=" + root() + "/C"});
        }
        a.push_back(root() + "/3DfxWrec.exe");
        return a;
    }
};

}  // namespace

TEST_P(InstallStopsBeforeWriting, VerifyAndTheRunNameTheSameFileAndCause) {
    const Blocked& b = GetParam();
    use_unmarked_installer();
    b.setup(root());
    const support::Tree before = support::snapshot(root());

    LauncherResult verify = run_launcher(args("--verify"), std::nullopt, root());
    EXPECT_NE(verify.out.find("An install here would stop before it writes anything."),
              std::string::npos)
        << verify.out << verify.err;
    const std::string said = could_not(verify.out);

    LauncherResult run = run_launcher(args("--unattended"), std::nullopt, root());
    EXPECT_EQ(run.exit_code, 11) << run.out << run.err;
    EXPECT_NE(run.out.find("the game directory is as it was."), std::string::npos) << run.out;
    const std::string found = could_not(run.out);

    EXPECT_EQ(said, found) << "--verify: " << verify.out << "\nthe run: " << run.out;
    EXPECT_EQ(found.rfind("It could not create " + std::string(b.file) + ": ", 0), 0u) << found;
    EXPECT_NE(found.find(b.cause), std::string::npos) << found;

    const support::Tree after = support::snapshot(root());
    for (const auto& [path, e] : before) {
        auto it = after.find(path);
        if (it == after.end()) {
            ADD_FAILURE() << path << " is gone";
            continue;
        }
        EXPECT_EQ(it->second.size, e.size) << path;
        EXPECT_EQ(it->second.mtime_ns, e.mtime_ns) << path;
        EXPECT_EQ(it->second.mode, e.mode) << path;
    }
    for (const auto& [path, e] : after)
        if (!before.count(path)) ADD_FAILURE() << path << " was left by a run";
}

INSTANTIATE_TEST_SUITE_P(
    States, InstallStopsBeforeWriting,
    ::testing::Values(
        Blocked{"ReadOnlyTarget",
                [](const std::string& r) {
                    const std::string f = r + "/C/Games/Wreck/Data/Races/voodoo.txt";
                    std::ofstream(f) << "the user's own\r\n";
                    chmod(f.c_str(), 0444);
                },
                false, "C:\\games\\wreck\\DATA\\RACES\\voodoo.txt",
                "it is a read-only file; make it writable (chmod u+w "},
        Blocked{"DirectoryInATargetsPlace",
                [](const std::string& r) {
                    fs::create_directories(r + "/C/Games/Wreck/Wrec3Dfx.bat/mine");
                },
                false, "C:\\games\\wreck\\Wrec3Dfx.bat", "a directory of that name is in the way"},
        Blocked{"NameTakenByAPipe",
                [](const std::string& r) {
                    mkfifo((r + "/C/Games/Wreck/Data/keyboard.cok").c_str(), 0644);
                },
                false, "C:\\games\\wreck\\DATA\\keyboard.cok",
                "a device or another kind of entry of that name is in the way"},
        Blocked{"ReadOnlyDrive",
                [](const std::string& r) {
                    for (const char* sub : {"PixelMap", "Races", "64x48x8/Fonts"})
                        fs::create_directories(r + "/D/Games/Wreck/Data/" + sub);
                    std::ofstream(r + "/dosbox.conf")
                        << "[autoexec]\nmount c " << r << "/C\nmount d " << r << "/D -t cdrom\n";
                },
                true, "D:\\GAMES\\WRECK\\WRJOURNW.$$$", "drive D: is mapped read-only"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {
class VerifySays : public support::DemoTest {};
}  // namespace

// With nothing in the way, --verify says nothing of a stop, and its object
// has no "stops".
TEST_F(VerifySays, NoStopWithNothingInTheWay) {
    use_unmarked_installer();
    const std::vector<std::string> a = {"--verify", "--no-config", "--drive", "C=" + root() + "/C",
                                        root() + "/3DfxWrec.exe"};
    LauncherResult r = run_launcher(a, std::nullopt, root());
    EXPECT_EQ(r.out.find("would stop"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("files patched in C:\\games\\wreck"), std::string::npos) << r.out;
    std::vector<std::string> j = a;
    j.insert(j.begin() + 1, "--json");
    r = run_launcher(j, std::nullopt, root());
    EXPECT_NE(r.out.find("\"stops\":null"), std::string::npos) << r.out;
}

// A named directory without one of the game's folders: --verify and the
// run both name the first one missing, from the test's own table.
TEST_F(VerifySays, TheFirstMissingFolderOfATargetAsTheRunDoes) {
    fs::remove_all(game() + "/Data/Races");
    fs::remove_all(game() + "/Data/64x48x8");
    const std::string sentence =
        "C:\\GAMES\\WRECK has no folder DATA\\RACES. A game's directory holds the folders DATA, "
        "DATA\\PIXELMAP, DATA\\RACES and DATA\\64X48X8\\FONTS; name the game's own with --target "
        "X:\\DIR.";
    for (const char* mode : {"--verify", "--unattended"}) {
        LauncherResult r = run_launcher({mode, "--no-config", "--drive", "C=" + root() + "/C",
                                         "--target", "C:\\GAMES\\WRECK", root() + "/3DfxWrec.exe"},
                                        std::nullopt, root());
        EXPECT_NE(r.out.find(sentence), std::string::npos) << mode << ": " << r.out;
        EXPECT_EQ(r.exit_code, std::string(mode) == "--verify" ? 1 : 10) << r.err;
    }
}
