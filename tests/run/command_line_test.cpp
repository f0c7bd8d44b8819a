// The launcher's command line, run for real: each form of an option, the
// refusals and their sentences, the installer file named from any folder,
// the demo's mark and --demo, remembered settings, --json and --verify.
#include <algorithm>
#include <gtest/gtest.h>
#include <stdlib.h>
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
#include "shell.h"

namespace fs = std::filesystem;

namespace {

// The refusals test searches standard error for this sentence and compares the result with each
// case's `usage` flag, so a usage error without it fails, and so does any other refusal that
// carries it.
const char POINTER_TO_HELP[] = "Run 3dfxwrec --help for the options.";

// A fresh copy of the demo drive in a scratch folder, and another folder to
// start the launcher from, away from both the drive and the installer. The
// installer in it carries no demo mark: these runs install over the files of
// earlier ones, which the launcher never lets the demo do.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(support::demo_dir(), dir / "demo", fs::copy_options::recursive);
        fs::copy_file(unmarked_installer_path(), installer(), fs::copy_options::overwrite_existing);
        dir.mkdirs("elsewhere");
        dir.mkdirs("tmp");
        dir.mkdirs("config");
        // The scratch folder for A: and the configuration are the test's own.
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        unsetenv("XDG_CONFIG_HOME");
    }
    std::string installer() const { return dir / "demo/3DfxWrec.exe"; }
    std::string drive_c() const { return "C=" + (dir / "demo/C"); }
    std::string game(int i) const { return dir / ("demo/C/Games/Wreck/" + payload_host_name(i)); }
    LauncherResult run(const std::vector<std::string>& args) {
        return run_launcher(args, std::nullopt, dir / "elsewhere");
    }
    int installed_files() const {
        int n = 0;
        for (int i = 0; i < PAYLOAD_FILES; ++i)
            n += read_host_file(game(i)) == payload_slice(built_installer(), i);
        return n;
    }
    // The installer file with its demo mark set or cleared, under `name` in the scratch folder.
    std::string marked_copy(const std::string& name, bool demo) const {
        std::string bytes = built_installer();
        bytes.replace(DEMO_MARK_OFFSET, DEMO_MARK_LENGTH,
                      demo ? std::string(DEMO_MARK) : std::string(DEMO_MARK_LENGTH, '\0'));
        dir.write(name, bytes);
        return dir / name;
    }

    // Google Test builds a new fixture object for each test, so no test sees the scratch files of
    // another.
    ScratchDir dir;
};

TEST_F(CommandLine, EachFormOfAnOptionIsTaken) {
    const std::string target = "C:\\GAMES\\WRECK";
    dir.write("-odd.exe", read_host_file(installer()));
    const std::vector<std::vector<std::string>> forms = {
        {"--unattended", "--drive", drive_c(), installer()},
        {"--unattended", "--drive=" + drive_c(), installer()},
        {"--unattended", "--target", target, "--drive", drive_c(), installer()},
        {"--unattended", "--target=" + target, "--drive", drive_c(), installer()},
        {installer(), "--drive", drive_c(), "--unattended"},  // options after the file
        {"--unatt", "--dri", drive_c(), installer()},         // unambiguous abbreviations
        {"--unattended", "--drive", drive_c(), "--", installer()},
        {"--unattended", "--drive", drive_c(), "--", dir / "-odd.exe"},  // a name like an option
    };
    for (const auto& args : forms) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        fs::remove(game(0));
        LauncherResult r = run(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out.rfind("Installed: the patch is in C:\\", 0), 0u) << r.out;
        EXPECT_EQ(installed_files(), PAYLOAD_FILES);
    }
    for (const char* help : {"-h", "--help", "--hel"}) {
        LauncherResult r = run({help});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out.rfind("Usage: 3dfxwrec [OPTIONS] [INSTALLER]\n", 0), 0u) << help;
    }
    for (const char* version : {"-V", "--version"}) {
        LauncherResult r = run({version});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out.rfind("3dfxwrec ", 0), 0u) << version;
    }
    // No scratch folder for A: is left behind.
    EXPECT_EQ(dir.files_below("tmp"), std::vector<std::string>{});
}

TEST_F(CommandLine, RefusalsNameTheirCauseAndOnlyUsageErrorsPointToHelp) {
    dir.write("any.script", "wait 1\n");
    dir.write("long.script", "wait 1\n# " + std::string(4095, 'x') + "\nwait 1\n");
    const std::string script = dir / "any.script";
    const struct {
        std::vector<std::string> args;
        std::string says;
        bool usage;
    } cases[] = {
        {{"--unattended", "--scale", "2"}, "--scale belongs to the window, and --unattended", true},
        {{"--unattended", "--mute"}, "--mute belongs to the window", true},
        {{"--fullscreen"}, "--fullscreen belongs to the window, and --headless", true},
        {{"--shots", dir.path()}, "--shots belongs to the window", true},
        {{"--verify", "--scale=3"}, "--scale belongs to the window, and --verify", true},
        {{"--unattended", "--target", "C:\\A", "--target", "C:\\B"},
         "--target is given twice",
         true},
        {{"--script", script, "--script=" + script}, "--script is given twice", true},
        {{"a.exe", "b.exe"}, "a second installer file \"b.exe\" after \"a.exe\"", true},
        {{"--bogus"}, "unknown option --bogus", true},
        {{"-q"}, "unknown option -q", true},
        {{"--mute=yes"}, "--mute=yes: --mute takes no value", true},
        {{"--s", "x"},
         "--s is an abbreviation of more than one option: --script, --scale and --shots",
         true},
        {{"--json"}, "--json goes with --unattended", true},
        {{"--verify", "--unattended"}, "leave out --unattended", true},
        {{"--demo", installer()}, "--demo brings its own installer file", true},
        {{"--scale"}, "--scale needs a whole number from 0 to 8", true},
        {{"--drive", "C=" + (dir / "missing"), installer()}, "there is no such folder", false},
        {{dir / "missing.exe"}, "cannot open the installer file " + (dir / "missing.exe"), false},
        {{dir.path()}, "is not a regular file", false},
        {{"--script", "/dev/zero"}, "is not a regular file or a pipe", false},
        {{"--script", dir.path()}, "is not a regular file or a pipe", false},
        {{"--config", dir / "none.conf"},
         "cannot read the configuration file " + (dir / "none.conf") + ": No such file",
         false},
        {{"--config", dir.path()},
         "the configuration file " + dir.path() + " is not a regular file or a pipe",
         false},
        {{"--dosbox-conf", "/dev/zero"},
         "the DOSBox configuration /dev/zero is not a regular file or a pipe",
         false},
        {{"--script", dir / "long.script", installer()},
         "long.script:2: the line is longer than 4096 bytes",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        LauncherResult r = run(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find("3dfxwrec: "), std::string::npos);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(POINTER_TO_HELP) != std::string::npos, c.usage) << r.err;
        const bool json = std::find(c.args.begin(), c.args.end(), "--json") != c.args.end();
        EXPECT_EQ(r.out.empty(), !json) << r.out;  // with --json, the refusal's object
    }
    // The default installer file, missing: what to do.
    LauncherResult r = run({"--drive", drive_c()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("cannot open the installer file 3DfxWrec.exe"), std::string::npos);
    EXPECT_NE(r.err.find("Give the installer's path as the last argument"), std::string::npos);
}

TEST_F(CommandLine, AScriptMayComeThroughAPipe) {
    const std::string fifo = dir / "script.fifo";
    // Fatal on failure, because without the FIFO the redirection below would create a regular
    // file, and the test could pass without any pipe.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until someone opens it for reading, which the launcher
    // does only on the next line. The writer therefore runs in the background, and its streams go
    // to /dev/null so that it does not hold open the output that shell() collects.
    shell("(printf 'wait 10\\nkey Space\\n' > '" + fifo + "' &) </dev/null >/dev/null 2>&1");
    LauncherResult r = run({"--script", fifo, "--drive", drive_c(), installer()});
    EXPECT_EQ(r.exit_code, 3) << r.err;  // read whole: the run goes on to its end
    EXPECT_NE(r.err.find("the script " + fifo + " is used up"), std::string::npos) << r.err;
}

TEST_F(CommandLine, TheInstallerIsFoundUnderAnyNameFromAnyFolder) {
    // Outside every drive, under another name: A: holds it as 3DfxWrec.exe.
    dir.write("downloads/wrec-patch.bin", read_host_file(installer()));
    // Inside drive C:, under another name: the same.
    dir.write("demo/C/Downloads/patch.exe", read_host_file(installer()));
    for (const std::string& file :
         {dir / "downloads/wrec-patch.bin", dir / "demo/C/Downloads/patch.exe", installer()}) {
        SCOPED_TRACE(file);
        fs::remove(game(0));
        LauncherResult r = run({"--unattended", "--drive", drive_c(), file});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(installed_files(), PAYLOAD_FILES);
        // Headless, the installer passes its self-check and waits at the title.
        LauncherResult h = run_launcher({"--drive", drive_c(), file}, "", dir / "elsewhere");
        EXPECT_EQ(h.exit_code, 3) << h.err;
    }
    EXPECT_EQ(dir.files_below("tmp"), std::vector<std::string>{});
    // The manual page's example, from an unrelated folder.
    dir.mkdirs("d/GAMES/WRECK2/Data/PixelMap");
    dir.mkdirs("d/GAMES/WRECK2/Data/Races");
    dir.mkdirs("d/GAMES/WRECK2/Data/64x48x8/Fonts");
    LauncherResult r = run({"--unattended", "--drive", "D=" + (dir / "d"), "--target",
                            "D:\\GAMES\\WRECK2", installer()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_host_file(dir / "d/GAMES/WRECK2/wrec_FAQ.txt"),
              payload_slice(built_installer(), 7));
}

TEST_F(CommandLine, TheDemoPayloadIsNeverTakenForThePatch) {
    for (bool demo : {true, false}) {
        SCOPED_TRACE(demo ? "marked" : "unmarked");
        // Both passes write to the same path and differ only in the mark, so the file's name
        // cannot be what decides.
        std::string file = marked_copy("copy/3DfxWrec.exe", demo);
        LauncherResult r = run({"--unattended", "--drive", drive_c(), file});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string told = "holds the demo payload, stand-in files, not the patch.";
        // Compared with `demo` itself: the notice must be there for the marked copy and must be
        // absent for the cleared one.
        EXPECT_EQ(r.err.find(told) != std::string::npos, demo) << r.err;
        const std::string tail = "This was the demo payload, not the patch.\n";
        // Tests whether the output ends with the sentence. The size comes first because for a
        // shorter output the subtraction would wrap around and compare() would throw. Being
        // strictly longer also means that some other text must precede the sentence.
        EXPECT_EQ(r.out.size() > tail.size() &&
                      r.out.compare(r.out.size() - tail.size(), tail.size(), tail) == 0,
                  demo)
            << r.out;
    }
}

TEST_F(CommandLine, DemoRunsOnAFreshCopyOfTheDemoDrive) {
    // Taken of the shared demo folder, not of the fixture's copy, because --demo finds its drive
    // by itself.
    support::Tree before = support::snapshot(support::demo_dir());
    for (int i = 0; i < 2; ++i) {  // the second run starts as fresh as the first
        LauncherResult r = run({"--demo", "--unattended", "--json"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("\"ending\":\"Installed\""), std::string::npos) << r.out;
    }
    // One comparison after both runs is enough, since a write by either would still show. Neither
    // a counted write nor a reported problem is accepted.
    support::WriteCheck wc = support::check_writes(before, support::snapshot(support::demo_dir()),
                                                   support::demo_dir(), {});
    for (const std::string& p : wc.problems) ADD_FAILURE() << p;
    EXPECT_EQ(wc.written, 0);
    EXPECT_EQ(dir.files_below("tmp"), std::vector<std::string>{});
}

TEST_F(CommandLine, AnInstalledLauncherFindsTheDemoInItsPrefix) {
    // bin/3dfxwrec and share/3dfxwrec/demo, as an installed prefix lays them out.
    dir.mkdirs("prefix/bin");
    // The share folder exists but holds no demo yet, so the first run has to fail.
    dir.mkdirs("prefix/share/3dfxwrec");
    // A real copy inside the prefix, so that the launcher looks for the demo around this place and
    // not around the build folder.
    fs::copy_file(LAUNCHER_PATH, dir / "prefix/bin/3dfxwrec");
    LauncherResult r = run_launcher({"--demo", "--unattended"}, std::nullopt, dir / "elsewhere",
                                    dir / "prefix/bin/3dfxwrec");
    EXPECT_EQ(r.exit_code, 2);
    // The message must name the folder beside the binary, which is one of the places searched. The
    // second run then succeeds with the demo in share/3dfxwrec.
    EXPECT_NE(r.err.find("no demo drive is found in " + (dir / "prefix/bin/demo")),
              std::string::npos)
        << r.err;
    // The target does not exist yet, so the content of the demo folder lands directly in "demo"
    // and not one level deeper.
    fs::copy(support::demo_dir(), dir / "prefix/share/3dfxwrec/demo", fs::copy_options::recursive);
    r = run_launcher({"--demo", "--unattended"}, std::nullopt, dir / "elsewhere",
                     dir / "prefix/bin/3dfxwrec");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Installed: the patch is in C:\\games\\wreck", 0), 0u) << r.out;
}

TEST_F(CommandLine, RememberedDrivesComeFromTheConfigurationUnderTheCommandLine) {
    dir.write("config/3dfxwrec/3dfxwrec.conf",
              "# the game\ndrive c = " + (dir / "demo/C") + "  # mine\nscale = 2\nmute = yes\n");
    // Found through XDG_CONFIG_HOME; the window's settings do not stop an unattended run.
    LauncherResult r = run({"--unattended", installer()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(installed_files(), PAYLOAD_FILES);
    // --no-config: no drive C:, so no game.
    r = run({"--unattended", "--no-config", installer()});
    EXPECT_EQ(r.exit_code, 10) << r.err;
    // The command line's drive C: wins over a configuration's missing folder.
    dir.write("other.conf", "drive C = no/such/folder\n");
    r = run({"--unattended", "--config", dir / "other.conf", "--drive", drive_c(), installer()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // A relative folder is taken from the configuration file's folder.
    dir.write("rel.conf", "drive C=demo/C\n");
    r = run({"--unattended", "--config=" + (dir / "rel.conf"), installer()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // A bad line is named with its number, and nothing starts.
    const struct {
        std::string text, says;
    } bad[] = {
        {"scale = 2\n\nscale\n", ":3: write a setting as key = value"},
        {"volume = 3\n", ":1: unknown setting \"volume\""},
        {"# c\nmute = maybe\n", ":2: mute takes yes or no"},
        {"drive CD = x\n", ":1: write a drive as drive C = folder"},
        {"scale = 9\n", ":1: scale = 9: give a whole number from 1 to 8, or 0"},
        {"scale = # none\n", ":1: \"scale\" has no value"},
    };
    for (const auto& b : bad) {
        dir.write("bad.conf", b.text);
        r = run({"--unattended", "--config", dir / "bad.conf", installer()});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find(dir / "bad.conf" + b.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CommandLine, DosboxMountLinesMapTheDrives) {
    fs::rename(dir / "demo/C", dir / "demo/My C");
    for (const char* sub : {"Data/PixelMap", "Data/Races", "Data/64x48x8/Fonts"})
        dir.mkdirs(std::string("cd/GAMES/WRECK/") + sub);
    dir.write("dosbox.conf", "[sdl]\nfullscreen=false\n[autoexec]\n@echo off\nmount c \"" +
                                 (dir / "demo/My C") + "\" -freesize 100\nmount d " + (dir / "cd") +
                                 " -t cdrom\nc:\ncd games\n");
    LauncherResult r =
        run({"--unattended", "--no-config", "--dosbox-conf", dir / "dosbox.conf", installer()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("(host folder " + fs::canonical(dir / "demo/My C/Games/Wreck").string()),
              std::string::npos)
        << r.out;
    // Lines that map no drive (c:, cd games) are passed over without a word.
    EXPECT_EQ(r.err.find("is not followed"), std::string::npos) << r.err;

    // The CD-ROM is read-only: the installer cannot create its files there.
    support::Tree before = support::snapshot(dir / "cd");
    r = run({"--unattended", "--no-config", "--dosbox-conf", dir / "dosbox.conf", "--target",
             "D:\\GAMES\\WRECK", installer()});
    EXPECT_EQ(r.exit_code, 11) << r.err << r.out;
    EXPECT_NE(r.err.find("dosbox.conf:6: drive D: is a CD-ROM, read-only: the patch cannot be "
                         "installed there."),
              std::string::npos)
        << r.err;
    support::WriteCheck wc =
        support::check_writes(before, support::snapshot(dir / "cd"), dir / "cd", {});
    for (const std::string& p : wc.problems) ADD_FAILURE() << p;
    EXPECT_EQ(wc.written, 0);
}

// What a new user writes: quoted folders, an installer line, a DOSBox
// configuration with a CD-ROM folder that is not there and the usual lines
// besides the mounts, and no drive at all.
TEST_F(CommandLine, ANewUsersSettingsAreTakenAsMeant) {
    fs::rename(dir / "demo/C", dir / "demo/My #1 C");  // a # in quotes is no comment
    const std::string c = dir / "demo/My #1 C";
    for (const std::string& quoted : {"\"" + c + "\"", "'" + c + "'"}) {
        dir.write("q.conf", "drive C = " + quoted + "   # mine\n");
        LauncherResult r = run({"--unattended", "--config", dir / "q.conf", installer()});
        EXPECT_EQ(r.exit_code, 0) << quoted << ": " << r.err;
    }
    // The installer line, relative to the file's folder, when none is named.
    dir.write("i.conf", "drive C = \"demo/My #1 C\"\ninstaller = \"demo/3DfxWrec.exe\"\n");
    LauncherResult r = run({"--unattended", "--config", dir / "i.conf"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Installed: the patch is in C:\\", 0), 0u) << r.out;

    dir.write("dosbox.conf", "[autoexec]\n@echo off\nmount C: \"" + c + "\"\nmount d " +
                                 (dir / "no-cd") +
                                 " -t cdrom\nc:\ncd \\games\n:: comment\necho ready\n");
    r = run({"--unattended", "--no-config", "--dosbox-conf", dir / "dosbox.conf", installer()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("dosbox.conf:4: drive D: is left out, as DOSBox leaves it: there is no "
                         "folder " +
                         (dir / "no-cd") + "."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("not followed"), std::string::npos) << r.err;

    // No drive: the installer can find no game, and the launcher says why first.
    r = run({"--unattended", "--no-config", installer()});
    EXPECT_EQ(r.exit_code, 10) << r.err;
    EXPECT_NE(r.err.find("no drive is mapped, so the installer finds no game on C:, D: or E:. Map "
                         "the game's drive with --drive C=FOLDER."),
              std::string::npos)
        << r.err;
    // The outcome line says so too, and names --drive rather than --target.
    EXPECT_EQ(r.out,
              "Not installed: no game directory was found on C:, D: or E:, since none of them is "
              "mapped; map the game's drive with --drive C=FOLDER.\n");
    r = run({"--unattended", "--no-config", "--drive", "C=" + c, installer()});
    EXPECT_EQ(r.err.find("no drive is mapped"), std::string::npos) << r.err;
}

// --dosbox-conf last and without a file: DOSBox's own configuration, when
// there is one alone.
TEST_F(CommandLine, DosboxConfWithoutAFileFollowsDosboxsOwn) {
    const char* home = getenv("HOME");
    const std::string saved = home ? home : "";
    setenv("HOME", (dir / "home").c_str(), 1);
    dir.mkdirs("home");
    LauncherResult r = run({"--unattended", "--no-config", installer(), "--dosbox-conf"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("no DOSBox configuration is found in " + (dir / "home/.dosbox") +
                         "/dosbox*.conf or " + (dir / "config/dosbox/dosbox*.conf") +
                         ". Name it: --dosbox-conf FILE."),
              std::string::npos)
        << r.err;
    // Debian's DOSBox writes its file under its version.
    const std::string debian = dir / "home/.dosbox/dosbox-0.74-3.conf";
    dir.write("home/.dosbox/dosbox-0.74-3.conf",
              "[autoexec]\nmount c \"" + (dir / "demo/C") + "\"\n");
    for (const char* form : {"--dosbox-conf", "--dosbox-conf="}) {
        r = run({"--unattended", "--no-config", "--target", "C:\\GAMES\\WRECK", installer(), form});
        EXPECT_EQ(r.exit_code, 0) << form << ": " << r.err;
        EXPECT_NE(r.err.find("following the mount lines of " + debian + "."), std::string::npos)
            << r.err;
    }
    dir.write("config/dosbox/dosbox-staging.conf", "[autoexec]\n");
    r = run({"--unattended", "--no-config", installer(), "--dosbox-conf"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("there are several DOSBox configurations: " + debian + " and " +
                         (dir / "config/dosbox/dosbox-staging.conf") +
                         ". Name the one to follow: --dosbox-conf FILE."),
              std::string::npos)
        << r.err;
    setenv("HOME", saved.c_str(), 1);
}

// A build of the real payload installs its installer file in share/3dfxwrec/;
// without an installer argument (as its menu entry runs it) that one runs.
TEST_F(CommandLine, AnInstalledLauncherRunsTheInstallerFileOfItsPrefix) {
    dir.mkdirs("prefix/bin");
    fs::copy_file(LAUNCHER_PATH, dir / "prefix/bin/3dfxwrec");
    const std::string launcher = dir / "prefix/bin/3dfxwrec";
    LauncherResult r = run_launcher({"--unattended", "--no-config", "--drive", drive_c()},
                                    std::nullopt, dir / "elsewhere", launcher);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("cannot open the installer file 3DfxWrec.exe"), std::string::npos)
        << r.err;
    dir.write("prefix/share/3dfxwrec/3DfxWrec.exe", built_installer());
    r = run_launcher({"--unattended", "--no-config", "--drive", drive_c()}, std::nullopt,
                     dir / "elsewhere", launcher);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(installed_files(), PAYLOAD_FILES);
    // One in the working directory comes first.
    dir.write("elsewhere/3DfxWrec.exe", built_installer().substr(1));
    r = run_launcher({"--unattended", "--no-config", "--drive", drive_c()}, std::nullopt,
                     dir / "elsewhere", launcher);
    EXPECT_EQ(r.exit_code, 1) << r.err;  // its self-check fails
}

// The JSON object that a run printed, its fields read back by python3.
std::string json_fields(const std::string& json, const std::string& expr) {
    // `expr` is placed inside a single-quoted shell argument and must not contain a single quote.
    // Several expressions separated by commas print with one space between them and a newline at
    // the end, which the expected strings include.
    ScratchDir d;
    d.write("o.json", json);
    int status = -1;
    std::string out = shell("python3 -c 'import json,sys; o=json.load(open(sys.argv[1])); print(" +
                                expr + ")' " + (d / "o.json") + " 2>&1",
                            &status);
    // json.load fails on broken JSON and on anything after the object, so a zero status also
    // proves that the output was one object alone.
    EXPECT_EQ(status, 0) << out;
    return out;
}

TEST_F(CommandLine, JsonGivesTheOutcomeAsOneObject) {
    LauncherResult r = run({"--unattended", "--json", "--drive", drive_c(), installer()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string host = fs::canonical(dir / "demo/C/Games/Wreck").string();
    EXPECT_EQ(
        json_fields(r.out,
                    "o[\"code\"], o[\"ending\"], o[\"dos_target\"], o[\"host_target\"], "
                    "len(o[\"files\"]), o[\"files\"][7], o[\"line\"][:10]"),
        "0 Installed C:\\games\\wreck " + host + " 10 C:\\games\\wreck\\wrec_FAQ.txt Installed:\n");

    // A read-only sixth file: code 11, nothing placed, the file named.
    std::string f = game(5);
    fs::remove(f);
    std::ofstream(f) << "the user's own\r\n";
    chmod(f.c_str(), 0444);
    for (int i = 0; i < PAYLOAD_FILES; ++i)
        if (i != 5) fs::remove(game(i));
    r = run({"--unattended", "--json", "--drive", drive_c(), installer()});
    EXPECT_EQ(r.exit_code, 11) << r.err;
    EXPECT_EQ(json_fields(r.out,
                          "o[\"code\"], o[\"ending\"], len(o[\"files\"]), "
                          "\"voodoo.txt: it is a read-only file\" in o[\"line\"]"),
              "11 Not installed: \"Error creating file in wreck directory\" 0 True\n");

    // Host folders in UTF-8 stay as they are; a control character or a byte
    // that is no UTF-8 still gives a valid object, and the bytes come back.
    auto hex = [](const std::string& b) {
        std::string h;
        char x[4];
        for (unsigned char c : b) snprintf(x, sizeof x, "%02x", c), h += x;
        return h;
    };
    // Each host folder and the plain line's form of it.
    const std::pair<std::string, std::string> folders[] = {
        {"Jeux \xC3\xA9t\xC3\xA9", "Jeux \xC3\xA9t\xC3\xA9"},
        {"C\xC3\xBF", "C\xC3\xBF"},
        {"C\xFF", "C\\xff"},
        {"C\x1b[1m\x7f\xE9", "C\\x1b[1m\\x7f\\xe9"},
        {"C\\x41", "C\\x5cx41"},
    };
    for (const auto& [name, shown] : folders) {
        SCOPED_TRACE(name);
        fs::remove_all(dir / name);
        fs::copy(support::demo_dir() + "/C", dir / name, fs::copy_options::recursive);
        r = run({"--unattended", "--json", "--drive", "C=" + (dir / name), installer()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(json_fields(r.out,
                              "o[\"host_target\"].encode(\"utf-8\", "
                              "\"surrogateescape\").split(b\"/\")[-3].hex()"),
                  hex(name) + "\n");
        // The plain line shows such bytes as \xNN: nothing raw reaches the terminal.
        r = run({"--unattended", "--drive", "C=" + (dir / name), installer()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find("/" + shown + "/Games/Wreck)"), std::string::npos) << r.out;
        for (unsigned char c : r.out.substr(0, r.out.size() - 1))
            EXPECT_TRUE(c >= 0x20 && c != 0x7F) << r.out;
    }

    // The self-check's message goes to standard error, the object stays alone.
    dir.write("short/3DfxWrec.exe", built_installer().substr(1));
    r = run({"--unattended", "--json", "--drive", drive_c(), dir / "short/3DfxWrec.exe"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Installer file size is incorrect"), std::string::npos) << r.err;
    EXPECT_EQ(json_fields(r.out, "o[\"code\"], o[\"ending\"], o[\"files\"]"),
              "1 Not installed: the self-check failed []\n");
}

// Once --json is given every outcome is one object: a refused run, whatever
// refused it, and --verify.
TEST_F(CommandLine, JsonGivesAnObjectForEveryOutcome) {
    const std::string fields = "o[\"code\"], o[\"ending\"], o[\"line\"]";
    LauncherResult r =
        run({"--unattended", "--target", "C:GAMES", "--json", "--drive", drive_c(), installer()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(json_fields(r.out, fields),
              "2 Refused Refused: --target C:GAMES: write the drive letter, a colon, a "
              "backslash and the game's directory, as in C:\\GAMES\\WRECK.\n");
    r = run({"--unattended", "--json", "--drive", drive_c(), dir / "missing.exe"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(
        json_fields(r.out, fields)
            .find("2 Refused Refused: cannot open the installer file " + (dir / "missing.exe")),
        std::string::npos)
        << r.out;

    // --verify: the ten files' states, the journal left, the exit code.
    const std::string verify_fields =
        "o[\"code\"], o[\"ending\"], len(o[\"files\"]), sorted(set(f[\"state\"] for f in "
        "o[\"files\"])), o[\"journal\"]";
    r = run({"--verify", "--json", "--drive", drive_c(), installer()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(json_fields(r.out, verify_fields), "1 Not patched 10 ['missing'] None\n");
    ASSERT_EQ(run({"--unattended", "--drive", drive_c(), installer()}).exit_code, 0);
    r = run({"--verify", "--json", "--drive", drive_c(), installer()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(json_fields(r.out, verify_fields + ", o[\"files\"][7][\"name\"]"),
              "0 Patched 10 ['patched'] None C:\\games\\wreck\\wrec_FAQ.txt\n");
    std::ofstream(dir / "demo/C/Games/Wreck/WRJOURNW.$$$") << "WRJ1\r\nnotes.txt 000 -\r\nEND\r\n";
    r = run({"--verify", "--json", "--drive", drive_c(), installer()});
    EXPECT_EQ(json_fields(r.out, "o[\"journal\"], len(o[\"notes\"])"),
              "C:\\games\\wreck\\WRJOURNW.$$$ 1\n");
    fs::remove(dir / "demo/C/Games/Wreck/WRJOURNW.$$$");
    // No game directory at all: still an object.
    r = run({"--verify", "--json", "--no-config", installer()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(json_fields(r.out, "o[\"code\"], o[\"ending\"], o[\"files\"]"), "1 Not found []\n");
}

TEST_F(CommandLine, VerifyTellsWhetherTheGameIsPatchedAndWritesNothing) {
    // Takes its snapshot right before the run, so changes that the test makes between two calls
    // are not counted as writes. Extra arguments go in ahead of the installer file.
    auto verify = [&](const std::vector<std::string>& extra = {}) {
        std::vector<std::string> a = {"--verify", "--drive", drive_c()};
        a.insert(a.end(), extra.begin(), extra.end());
        a.push_back(installer());
        support::Tree before = support::snapshot(dir / "demo");
        LauncherResult r = run(a);
        support::WriteCheck wc =
            support::check_writes(before, support::snapshot(dir / "demo"), dir / "demo", {"C"});
        EXPECT_EQ(wc.written, 0);
        for (const std::string& p : wc.problems) ADD_FAILURE() << p;
        return r;
    };
    // Counts the lines that begin with `what`: matches behind a newline, plus one if the output
    // itself starts with it. "Not patched: 0 of 10" is therefore no match for "patched:", which
    // stands inside that line.
    auto count = [](const std::string& out, const std::string& what) {
        int n = 0;
        for (size_t at = 0; (at = out.find("\n" + what, at)) != std::string::npos; ++at) ++n;
        return n + (out.rfind(what, 0) == 0);
    };
    LauncherResult r = verify();  // before an install
    // The exit codes of --verify in this test are 0 for patched, 1 for not or not fully patched,
    // and 2 when it cannot tell.
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(count(r.out, "missing:"), PAYLOAD_FILES) << r.out;
    EXPECT_NE(r.out.find("Not patched: 0 of 10 files patched in C:\\games\\wreck"),
              std::string::npos);

    ASSERT_EQ(run({"--unattended", "--drive", drive_c(), installer()}).exit_code, 0);
    // The target in capitals must lead to the same folder as the default that the other calls use.
    r = verify({"--target", "C:\\GAMES\\WRECK"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(count(r.out, "patched:"), PAYLOAD_FILES) << r.out;

    // One file changed by hand, one removed.
    std::ofstream(game(7), std::ios::app) << "x";
    fs::remove(game(2));
    r = verify();
    EXPECT_EQ(r.exit_code, 1);
    // Files 7 and 2 no longer match, so 8 of the 10 remain. One must be reported as other content
    // and the other as missing.
    EXPECT_EQ(count(r.out, "patched:"), PAYLOAD_FILES - 2) << r.out;
    EXPECT_NE(r.out.find("other content: C:\\games\\wreck\\wrec_FAQ.txt"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("missing:       C:\\games\\wreck\\DATA\\64X48X8\\FONTS\\newbiggr.pix"),
              std::string::npos)
        << r.out;

    // An installer file without its check table cannot tell.
    std::string bytes = built_installer();
    // Overwrites only the table's magic and keeps the file's length, so nothing else in the
    // installer moves.
    bytes.replace(CRC_TABLE_OFFSET, CRC_MAGIC_LENGTH, std::string(CRC_MAGIC_LENGTH, '\0'));
    dir.write("untabled/3DfxWrec.exe", bytes);
    // Runs directly, because the lambda would add the intact installer file as well.
    r = run({"--verify", "--drive", drive_c(), dir / "untabled/3DfxWrec.exe"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("has no check table"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// A file of the installer's length that is or is not an installer, and what
// the launcher does with it.
struct FrontCase {
    const char* name;
    std::function<std::string(const std::string&)> make;  // from the built installer's bytes
    bool installs;
};

void PrintTo(const FrontCase& c, std::ostream* os) { *os << c.name; }

std::string random_bytes(size_t n) {
    std::string s(n, '\0');
    uint64_t x = 0x9E3779B97F4A7C15ULL;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = (char)(x >> 56);
    }
    return s;
}

// The DOS program's header says that it runs to `end`.
std::string program_ending_at(std::string bytes, uint32_t end) {
    bytes[2] = (char)(end % 512);
    bytes[3] = (char)(end % 512 >> 8);
    bytes[4] = (char)((end + 511) / 512);
    bytes[5] = (char)((end + 511) / 512 >> 8);
    return bytes;
}

class InstallerFront : public CommandLine, public ::testing::WithParamInterface<FrontCase> {};

}  // namespace

// Only a file whose front part is a DOS program that ends before the payload
// is run; anything else of the right length is refused before anything is
// written, by the run and by --verify alike.
TEST_P(InstallerFront, OnlyADosProgramInFrontOfThePayloadIsRun) {
    const FrontCase& c = GetParam();
    std::string bytes = c.make(read_host_file(installer()));
    ASSERT_EQ(bytes.size(), INSTALLER_LENGTH);
    dir.write("front/3DfxWrec.exe", bytes);
    support::Tree before = support::snapshot(dir / "demo");
    LauncherResult r = run({"--unattended", "--drive", drive_c(), dir / "front/3DfxWrec.exe"});
    support::WriteCheck wc =
        support::check_writes(before, support::snapshot(dir / "demo"), dir / "demo", {"C"});
    for (const std::string& p : wc.problems) ADD_FAILURE() << p;
    if (c.installs) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(wc.written, PAYLOAD_FILES);
        return;
    }
    EXPECT_EQ(r.exit_code, 2) << r.err << r.out;
    EXPECT_EQ(r.out, "");  // the program never started
    EXPECT_NE(r.err.find("is not an installer"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Nothing was written."), std::string::npos) << r.err;
    EXPECT_EQ(wc.written, 0);
    LauncherResult v = run({"--verify", "--drive", drive_c(), dir / "front/3DfxWrec.exe"});
    EXPECT_EQ(v.exit_code, 2) << v.err;
    EXPECT_NE(v.err.find("is not an installer"), std::string::npos) << v.err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, InstallerFront,
    ::testing::Values(
        FrontCase{"Zeros", [](const std::string&) { return std::string(INSTALLER_LENGTH, '\0'); },
                  false},
        FrontCase{"RandomBytes", [](const std::string&) { return random_bytes(INSTALLER_LENGTH); },
                  false},
        FrontCase{"ThePayloadBehindRandomBytes",
                  [](const std::string& b) {
                      return random_bytes(PAYLOAD_OFFSET) + b.substr(PAYLOAD_OFFSET);
                  },
                  false},
        FrontCase{"AProgramThatRunsIntoThePayload",
                  [](const std::string& b) { return program_ending_at(b, PAYLOAD_OFFSET + 1); },
                  false},
        FrontCase{"AProgramThatEndsAtThePayload",
                  [](const std::string& b) { return program_ending_at(b, PAYLOAD_OFFSET); }, true},
        FrontCase{"NoCheckTable",
                  [](const std::string& b) {
                      std::string s = b;
                      s.replace(CRC_TABLE_OFFSET, CRC_MAGIC_LENGTH,
                                std::string(CRC_MAGIC_LENGTH, '\0'));
                      return s;
                  },
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// The demo's installer never replaces a file: over any one of the ten it
// stops before it writes anything, says that it holds stand-ins and how to
// install the patch, and exits with its own code; --verify never calls its
// files patched.
TEST_F(CommandLine, TheDemoNeverReplacesAFile) {
    const std::string demo = marked_copy("copy/3DfxWrec.exe", true);
    for (int i : {0, 5, 9}) {
        SCOPED_TRACE(files[i].name);
        for (int k = 0; k < PAYLOAD_FILES; ++k) fs::remove(game(k));
        std::ofstream(game(i), std::ios::binary) << "the user's own\r\n";
        support::Tree before = support::snapshot(dir / "demo");
        for (const std::vector<std::string>& mode :
             {std::vector<std::string>{"--unattended"},
              std::vector<std::string>{"--script", dir / "install.script"}}) {
            dir.write("install.script",
                      "wait 30\nkey Enter\nwait 30\nkey Enter\nwait 350\nkey Enter\n");
            std::vector<std::string> args = mode;
            for (const std::string& a : {std::string("--drive"), drive_c(), demo})
                args.push_back(a);
            LauncherResult r = run(args);
            EXPECT_EQ(r.exit_code, host::EXIT_DEMO_REFUSED) << r.err << r.out;
            EXPECT_NE(r.err.find("already holds C:\\games\\wreck\\" + std::string(files[i].name)),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("holds the demo payload, stand-in files, not the patch: the "
                                 "demo never replaces a file, so nothing was written."),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("To install the patch, name the patch's own 3DfxWrec.exe"),
                      std::string::npos)
                << r.err;
            if (mode[0] == "--unattended") {
                EXPECT_EQ(r.out.rfind("Not installed: the demo does not replace files in "
                                      "C:\\games\\wreck",
                                      0),
                          0u)
                    << r.out;
            }
            support::WriteCheck wc =
                support::check_writes(before, support::snapshot(dir / "demo"), dir / "demo", {"C"});
            for (const std::string& p : wc.problems) ADD_FAILURE() << p;
            EXPECT_EQ(wc.written, 0);
        }
    }
    // Into a directory that holds none of them it installs, and --verify
    // tells the stand-ins from the patch.
    for (int k = 0; k < PAYLOAD_FILES; ++k) fs::remove(game(k));
    ASSERT_EQ(run({"--unattended", "--drive", drive_c(), demo}).exit_code, 0);
    EXPECT_EQ(installed_files(), PAYLOAD_FILES);
    LauncherResult v = run({"--verify", "--drive", drive_c(), demo});
    EXPECT_EQ(v.exit_code, host::EXIT_NOT_PATCHED) << v.out;
    EXPECT_EQ(v.out.find("atched"), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("demo payload:  C:\\games\\wreck\\voodo2c.exe"), std::string::npos)
        << v.out;
    EXPECT_NE(v.out.find("Demo payload: 10 of 10 files hold the demo's stand-ins in "
                         "C:\\games\\wreck"),
              std::string::npos)
        << v.out;
}
