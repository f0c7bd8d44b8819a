// Unattended runs of build/3dfxwrec on a fresh copy of the demo drive: every
// way such a run ends, with its line on standard output, its exit code and
// what it did to the files; and the targets that are refused before the run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "exit_codes.h"
#include "install_fixture.h"
#include "install_layout.h"
#include "run_fixture.h"
#include "run_launcher.h"
#include "session_tree.h"

using support::DemoTest;

namespace fs = std::filesystem;

namespace {

const char SELF_CHECK_MESSAGE[] =
    "\n\nERROR: Installer file size is incorrect\n\nProbably cause is a bad (incomplete) download.\n";

// Ten payload files of the game's layout: a game directory at D:\PATCH\WRECK2,
// which is none of the paths that the search tries.
const char OUTSIDE_THE_SEARCH[] = "D/Patch/Wreck2";

void make_game(const std::string& dir) {
    for (const char* sub : {"Data/PixelMap", "Data/Races", "Data/64x48x8/Fonts"})
        fs::create_directories(dir + "/" + sub);
}

// Lowers the file-size limit for the launcher that the test starts, and puts
// it back afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        struct rlimit lim = saved_;
        lim.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &lim) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    bool ok() const { return ok_; }

private:
    struct rlimit saved_;
    bool ok_;
};

struct Outcome {
    const char* name;
    std::vector<std::string> args;                  // after --unattended and --drive C=...
    std::function<void(const std::string&)> setup;  // on the copy's root
    int exit_code;
    std::string line;            // the last line on standard output
    int written;                 // payload files 0..written-1 complete afterwards
    std::string dir;             // where, below the root
    rlim_t file_size_limit = 0;  // for the launcher, when not 0
};

class Unattended : public DemoTest {
protected:
    // The launcher in root(), C: and D: on its folders C and D, no script.
    LauncherResult start(const std::vector<std::string>& args) {
        fs::create_directories(root() + "/D");
        std::vector<std::string> a = {"--drive", "C=" + root() + "/C", "--drive",
                                      "D=" + root() + "/D"};
        a.insert(a.end(), args.begin(), args.end());
        return run_launcher(a, std::nullopt, root());
    }
    LauncherResult unattended(const std::vector<std::string>& args, rlim_t file_size_limit = 0) {
        std::vector<std::string> a = {"--unattended"};
        a.insert(a.end(), args.begin(), args.end());
        if (!file_size_limit) return start(a);
        FileSizeLimit lim(file_size_limit);
        EXPECT_TRUE(lim.ok()) << "cannot lower the file-size limit";
        return start(a);
    }
};

std::vector<Outcome> outcomes() {
    const std::string game = "C/Games/Wreck";
    return {
        {"Installed",
         {},
         nullptr,
         0,
         "Installed: the patch is in C:\\games\\wreck (host folder {root}/C/Games/Wreck).",
         10,
         game},
        {"InstalledWithoutAMouse",
         {"--no-mouse"},
         nullptr,
         0,
         "Installed: the patch is in C:\\games\\wreck (host folder {root}/C/Games/Wreck).",
         10,
         game},
        // The search goes on to D: and reads the drive and path that it found there.
        {"FoundOnDriveD",
         {},
         [](const std::string& r) {
             fs::remove_all(r + "/C/Games/Wreck/Data/Races");
             make_game(r + "/D/Quorvnta/Wreck");
         },
         0,
         "Installed: the patch is in D:\\quorvnta\\wreck (host folder {root}/D/Quorvnta/Wreck).",
         10,
         "D/Quorvnta/Wreck"},
        {"GameNotFound",
         {},
         [](const std::string& r) { fs::remove_all(r + "/C/Games/Wreck/Data/Races"); },
         10,
         "Not installed: no game directory was found on C:, D: or E:. It looks on each of them in "
         "\\games\\wreck, \\quorvnta\\wreck, \\wreck, \\wrecko~1, \\games\\wrecko~1, "
         "\\quorva~1\\wreck, \\progra~1\\quorva~1\\wreck and \\progra~1\\quorva~1\\wrecko~1 for "
         "a folder that holds the folders DATA, DATA\\PIXELMAP, DATA\\RACES and "
         "DATA\\64X48X8\\FONTS. Name the game's directory with --target X:\\DIR.",
         0,
         ""},
        // The search would find C:\GAMES\WRECK; the target takes another drive and path.
        {"TargetOutsideTheSearch",
         {"--target", "d:\\patch\\wreck2"},
         [](const std::string& r) { make_game(r + "/" + OUTSIDE_THE_SEARCH); },
         0,
         "Installed: the patch is in D:\\PATCH\\WRECK2 (host folder {root}/D/Patch/Wreck2).",
         10,
         OUTSIDE_THE_SEARCH},
        {"TargetWithATrailingBackslash",
         {"--target", "D:\\PATCH\\WRECK2\\"},
         [](const std::string& r) { make_game(r + "/" + OUTSIDE_THE_SEARCH); },
         0,
         "Installed: the patch is in D:\\PATCH\\WRECK2 (host folder {root}/D/Patch/Wreck2).",
         10,
         OUTSIDE_THE_SEARCH},
        // 34 characters, as many as the path editor takes.
        {"TargetOfTheLongestPath",
         {"--target", "D:\\A2345678\\B2345678\\C2345678\\D234567"},
         [](const std::string& r) { make_game(r + "/D/A2345678/B2345678/C2345678/D234567"); },
         0,
         "Installed: the patch is in D:\\A2345678\\B2345678\\C2345678\\D234567 (host folder "
         "{root}/D/A2345678/B2345678/C2345678/D234567).",
         10,
         "D/A2345678/B2345678/C2345678/D234567"},
        {"TargetIsNoGameDirectory",
         {"--target", "D:\\PATCH\\WRECK2"},
         [](const std::string& r) {
             fs::create_directories(r + "/" + OUTSIDE_THE_SEARCH + "/Data");
         },
         10,
         "Not installed: the installer does not find the game in D:\\PATCH\\WRECK2 (host folder "
         "{root}/D/Patch/Wreck2). D:\\PATCH\\WRECK2 has no folder DATA\\PIXELMAP. A game's "
         "directory holds the folders DATA, DATA\\PIXELMAP, DATA\\RACES and "
         "DATA\\64X48X8\\FONTS; name the game's own with --target X:\\DIR.",
         0,
         ""},
        {"TargetOnAnUnmappedDrive",
         {"--target", "G:\\GAMES\\WRECK"},
         nullptr,
         10,
         "Not installed: the installer does not find the game in G:\\GAMES\\WRECK. Drive G: is "
         "not mapped; map it with --drive G=FOLDER, or name another directory with --target "
         "X:\\DIR.",
         0,
         ""},
        // voodoo.txt, the sixth file, is read-only: nothing is installed. The
        // installer is one without the demo mark, which may meet a game's files.
        {"ErrorCreatingFiles",
         {},
         [](const std::string& r) {
             fs::copy_file(unmarked_installer_path(), r + "/3DfxWrec.exe",
                           fs::copy_options::overwrite_existing);
             std::string f = r + "/C/Games/Wreck/Data/Races/voodoo.txt";
             std::ofstream(f) << "the user's own\r\n";
             chmod(f.c_str(), 0444);
         },
         11,
         "Not installed: \"Error creating file in wreck directory\" in C:\\games\\wreck (host folder "
         "{root}/C/Games/Wreck); the game directory is as it was. It could not create C:\\games\\wreck\\DATA\\RACES\\voodoo.txt: it is a read-only "
         "file; make it writable (chmod u+w {root}/C/Games/Wreck/Data/Races/voodoo.txt), then run "
         "again.",
         0,
         ""},
        // The first file, 1,624,002 bytes, cannot be written past 1,000,000:
        // the line names the write that the host refused, and why.
        {"ErrorUnpacking",
         {},
         nullptr,
         12,
         "Not installed: \"Error unpacking installation files\" in C:\\games\\wreck (host folder "
         "{root}/C/Games/Wreck); the game directory is as it was. It could not write "
         "C:\\games\\wreck\\WRNEW000.$$$: the host does not allow a file that large (File too "
         "large).",
         0,
         "",
         1000000},
        // One byte of the eighth file, wrec_FAQ.txt, flipped: nothing is installed.
        {"ErrorUnpackingACorruptedFile",
         {},
         [](const std::string& r) {
             uint32_t at = PAYLOAD_OFFSET;
             for (int i = 0; i < 7; ++i) at += files[i].size;
             std::fstream f(r + "/3DfxWrec.exe", std::ios::in | std::ios::out | std::ios::binary);
             f.seekg(at + files[7].size / 2);
             char c = (char)f.get();
             f.seekp(at + files[7].size / 2);
             f.put((char)(c ^ 0x01));
         },
         12,
         "Not installed: \"Error unpacking installation files\" in C:\\games\\wreck (host folder "
         "{root}/C/Games/Wreck); the game directory is as it was. The installer file's copy of C:\\games\\wreck\\wrec_FAQ.txt does not match its "
         "check table: get the installer again.",
         0,
         ""},
        // The demo's installer (marked here, whatever the build's payload) meets
        // an older voodoo.txt: it refuses before anything is written.
        {"DemoOverAGamesFile",
         {},
         [](const std::string& r) {
             std::fstream f(r + "/3DfxWrec.exe", std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(DEMO_MARK_OFFSET);
             f.write(DEMO_MARK, DEMO_MARK_LENGTH);
             f.close();
             std::ofstream(r + "/C/Games/Wreck/Data/Races/voodoo.txt") << "the user's own\r\n";
         },
         7,
         "Not installed: the demo does not replace files in C:\\games\\wreck (host folder "
         "{root}/C/Games/Wreck), which already holds files of the game; nothing was written.",
         0,
         ""},
        {"SelfCheckFailed",
         {},
         [](const std::string& r) {
             fs::resize_file(r + "/3DfxWrec.exe", fs::file_size(r + "/3DfxWrec.exe") - 1);
         },
         1,
         "Not installed: the self-check failed (3DfxWrec.exe is missing from the current "
         "directory or has the wrong length).",
         0,
         ""},
    };
}

TEST_F(Unattended, EachOutcomeHasItsLineAndItsExitCode) {
    for (const Outcome& o : outcomes()) {
        SCOPED_TRACE(o.name);
        // Each case on a fresh copy of the demo drive.
        fs::remove_all(root());
        fs::copy(support::demo_dir(), root(), fs::copy_options::recursive);
        fs::create_directories(root() + "/D");
        if (o.setup) o.setup(root());
        support::Tree before = support::snapshot(root());

        LauncherResult r = unattended(o.args, o.file_size_limit);
        EXPECT_EQ(r.exit_code, o.exit_code) << r.err;
        // One line says how it ended; only the self-check's message comes before it.
        std::string line = o.line;
        for (size_t at; (at = line.find("{root}")) != std::string::npos;)
            line.replace(at, 6, fs::canonical(root()).string());
        // An installer of the stand-in payload says so, on both streams.
        std::string installer = read_host_file(root() + "/3DfxWrec.exe");
        bool demo = installer.size() > DEMO_MARK_OFFSET &&
                    installer.compare(DEMO_MARK_OFFSET, DEMO_MARK_LENGTH, DEMO_MARK) == 0;
        if (demo) line += " This was the demo payload, not the patch.";
        std::string expected = (o.exit_code == 1 ? SELF_CHECK_MESSAGE : "") + line + "\n";
        EXPECT_EQ(r.out, expected);
        const std::string demo_note =
            demo ? "3dfxwrec: 3DfxWrec.exe holds the demo payload, stand-in files, not the patch.\n"
                 : "";
        if (o.exit_code == host::EXIT_DEMO_REFUSED)  // and the line that says why
            EXPECT_EQ(r.err.rfind(demo_note, 0), 0u) << r.err;
        else
            EXPECT_EQ(r.err, demo_note);

        support::WriteCheck wc =
            support::check_writes(before, support::snapshot(root()), root(), {"C", "D"});
        for (const std::string& p : wc.problems) ADD_FAILURE() << p;
        EXPECT_EQ(wc.written, o.written);
        EXPECT_EQ(wc.dir, o.dir);
    }
}

TEST_F(Unattended, TargetsThatTheEditorsCannotTakeAreRefusedBeforeTheRun) {
    const struct {
        std::string target, why;
    } refused[] = {
        {"D:\\A2345678\\B2345678\\C2345678\\D2345678",
         "the path has 35 characters; the "
         "installer's path editor takes at most 34."},
        {"D:\\WRECK.OLD", "ignores '.'"},
        {"D:\\MY GAMES", "ignores a space"},
        {"D:\\GAMES\\WRECK-2", "ignores '-'"},
        {"D:\\GAMES\\WR_CK", "ignores '_'"},
        {"D:\\GAMES/WRECK", "ignores '/'"},
        {"D:\\GAMES\\WR\xC9"
         "CK",
         "ignores byte 201"},
        {"D:\\WRECKOVANIA", "a directory name longer than 8 characters"},
        // Nine characters, one past the editor's names: below and at the end.
        {"D:\\GAMES\\WRECKOVA2\\X", "a directory name longer than 8 characters"},
        {"D:\\GAMES\\WRECKOVA2", "a directory name longer than 8 characters"},
        {"D:\\GAMES\\\\WRECK", "an empty directory name"},
        {"D:\\\\GAMES", "an empty directory name"},
        {"A:\\GAMES\\WRECK", "offers the drives C: to Z: only"},
        {"b:\\GAMES\\WRECK", "offers the drives C: to Z: only"},
        {"D:GAMES\\WRECK", "write the drive letter, a colon, a backslash"},
        {"1:\\GAMES", "write the drive letter, a colon, a backslash"},
        {"D:", "write the drive letter, a colon, a backslash"},
    };
    make_game(root() + "/D/GAMES/WRECK");
    support::Tree before = support::snapshot(root());
    for (const auto& t : refused) {
        SCOPED_TRACE(t.target);
        LauncherResult r = unattended({"--target", t.target});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find("3dfxwrec: --target " + t.target + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(t.why), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");  // the program never started
    }
    support::WriteCheck wc =
        support::check_writes(before, support::snapshot(root()), root(), {"C", "D"});
    for (const std::string& p : wc.problems) ADD_FAILURE() << p;
    EXPECT_EQ(wc.written, 0);
}

TEST_F(Unattended, OptionsThatDoNotGoWithItAreRefused) {
    const struct {
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {{"--target", "C:\\GAMES\\WRECK"}, "--target goes with --unattended or --verify."},
        {{"--unattended", "--script", "any.script"}, "leave out --script."},
        {{"--unattended", "--target"}, "--target needs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        LauncherResult r = start(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(identical_files(), 0);
}

TEST(UnattendedHelp, ListsTheOptionsAndTheExitCodes) {
    LauncherResult r = run_launcher({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    for (const char* s : {"--unattended", "--target X:\\DIR", "0 installed", "1 self-check failed",
                          "10 game directory not found", "11 error creating files",
                          "12 error unpacking", "13 installer file not opened"})
        EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

}  // namespace
