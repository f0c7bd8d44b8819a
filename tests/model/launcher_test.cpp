// Whole runs of build/3dfxwrec: options, the script's end, the current
// directory rule, and what reaches standard output and error.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "install_fixture.h"
#include "install_layout.h"
#include "option_table.h"
#include "png_file.h"
#include "run_launcher.h"

namespace {

// The installer's own file with the length that passes the self-check, and in
// front the header of a one-page DOS program, which the launcher asks of a
// file of that length; the rest does not matter for getting past the check.
const std::string& installer_sized_file() {
    static const std::string bytes = [] {
        std::string b(INSTALLER_LENGTH, '\0');
        b[0] = 'M';
        b[1] = 'Z';
        b[4] = 1;  // one page of 512 bytes
        return b;
    }();
    return bytes;
}

}  // namespace

TEST(Launcher, HelpListsTheOptions) {
    LauncherResult r = run_launcher({"--help"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char* opt : {"--drive", "--no-mouse", "--headless", "--script", "--help"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

TEST(Launcher, HelpDescriptionsStartInOneColumn) {
    LauncherResult r = run_launcher({"--help"});
    ASSERT_EQ(r.exit_code, 0);
    std::istringstream lines(r.out);
    std::string line;
    std::set<size_t> columns;
    int options = 0;
    while (std::getline(lines, line) && line != "Exit code:") {
        if (line.rfind("  -", 0) == 0) {
            ++options;
            // The option and its value, then at least two spaces, then the text.
            size_t gap = line.find("  ", 2);
            ASSERT_NE(gap, std::string::npos) << line;
            columns.insert(line.find_first_not_of(' ', gap));
        } else if (line.rfind("   ", 0) == 0 && options > 0) {
            columns.insert(line.find_first_not_of(' '));  // a description's next line
        }
    }
    EXPECT_GE(options, 18);
    EXPECT_EQ(columns.size(), 1u) << r.out;
}

TEST(Launcher, BadOptionsExitWithCodeTwoAndSayWhy) {
    ScratchDir dir;
    dir.mkdirs("C");
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"extra"},
        {"--drive"},
        {"--drive", "C"},
        {"--drive", "1=" + dir.path()},
        {"--drive", "C=" + (dir / "missing")},
        {"--drive", "C=" + (dir / "C"), "--drive", "c=" + (dir / "C")},
        {"--script"},
        {"--script", dir / "missing.script"},
    };
    for (const auto& args : cases) {
        LauncherResult r = run_launcher(args, std::nullopt, dir.path());
        EXPECT_EQ(r.exit_code, 2) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find("3dfxwrec: "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Every short letter of the option table is taken, as its long name is: the
// short options that getopt_long reads come from the table too.
TEST(Launcher, EachShortOptionOfTheTableIsItsLongOne) {
    ScratchDir dir;
    int letters = 0;
    for (const host::OptionRow& r : host::option_rows()) {
        if (!r.short_name) continue;
        ++letters;
        std::vector<std::string> brief = {std::string("-") + r.short_name},
                                 full = {host::dashed(r)};
        if (*r.arg) {
            brief.push_back("x");
            full.push_back("x");
        }
        LauncherResult a = run_launcher(brief, std::nullopt, dir.path());
        LauncherResult b = run_launcher(full, std::nullopt, dir.path());
        EXPECT_EQ(a.exit_code, b.exit_code) << brief[0] << ": " << a.err;
        EXPECT_EQ(a.out, b.out) << brief[0];
        EXPECT_EQ(a.err.find("unknown option"), std::string::npos) << a.err;
    }
    EXPECT_GE(letters, 2);
}

TEST(Launcher, ABadScriptLineStopsBeforeTheRun) {
    ScratchDir dir;
    LauncherResult r = run_launcher({}, "wait 1\nclick left\n", dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(":2: unknown command \"click\""), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");  // the program never started
}

TEST(Launcher, TheProgramsConsoleOutputReachesStandardOutput) {
    ScratchDir dir;  // an installer file one byte short: the self-check fails
    dir.write("3DfxWrec.exe", installer_sized_file().substr(1));
    LauncherResult r = run_launcher({}, "", dir.path());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.out.find("ERROR: Installer file size is incorrect"), std::string::npos) << r.out;
}

TEST(Launcher, ARunStillGoingAfterItsScriptEndsWithCodeThree) {
    ScratchDir dir;
    dir.write("3DfxWrec.exe", installer_sized_file());
    LauncherResult r = run_launcher({"--no-mouse"}, "wait 10\n", dir.path());
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_NE(r.err.find("is used up, and the program was still running 2 s later"),
              std::string::npos)
        << r.err;
    // Where it was waiting, and when: 10 frames and 2 s.
    EXPECT_TRUE(r.err.find("retrace wait") != std::string::npos ||
                r.err.find("key test") != std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("at 2.142 s of virtual time"), std::string::npos) << r.err;
}

TEST(Launcher, NoScriptIsLikeAnEmptyOne) {
    ScratchDir dir;
    dir.write("3DfxWrec.exe", installer_sized_file());
    LauncherResult r = run_launcher({}, std::nullopt, dir.path());
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_NE(r.err.find("there is no script"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("at 2.000 s"), std::string::npos) << r.err;
}

TEST(Launcher, InsideAMappedDriveThatDriveAndDirectoryAreCurrent) {
    ScratchDir dir;
    dir.write("C/Games/3DfxWrec.exe", installer_sized_file());
    std::vector<std::string> args = {"--drive", "C=" + (dir / "C")};
    // In C:\GAMES the installer file is found and the graphical run waits for input.
    EXPECT_EQ(run_launcher(args, "", dir / "C/Games").exit_code, 3);
    // In C:\ it is not there, and the launcher says so before the run ...
    LauncherResult r = run_launcher(args, "", dir / "C");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("cannot open the installer file 3DfxWrec.exe"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    // ... unless it is named: then C:\GAMES, which holds it, is current.
    args.push_back("Games/3DfxWrec.exe");
    EXPECT_EQ(run_launcher(args, "", dir / "C").exit_code, 3);
}

TEST(Launcher, OutsideEveryDriveTheWorkingDirectoryBecomesDriveA) {
    ScratchDir dir;
    dir.mkdirs("C");
    dir.write("floppy/3DfxWrec.exe", installer_sized_file());
    EXPECT_EQ(run_launcher({"--drive", "C=" + (dir / "C")}, "", dir / "floppy").exit_code, 3);

    // ... unless A: is taken.
    LauncherResult r = run_launcher({"--drive", "A=" + (dir / "C")}, "", dir / "floppy");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("A: is already mapped"), std::string::npos) << r.err;
}

TEST(Launcher, SnapshotsGoToTheWorkingDirectory) {
    ScratchDir dir;
    dir.write("3DfxWrec.exe", installer_sized_file());
    LauncherResult r = run_launcher({}, "wait 20\nsnap title.png\n", dir.path());
    EXPECT_EQ(r.exit_code, 3) << r.err;
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(support::read_png_rgb(dir / "title.png", &rgb, &w, &h, &error)) << error;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 350);
}

TEST(Launcher, ASnapshotThatCannotBeWrittenEndsTheRunWithCodeFour) {
    ScratchDir dir;
    dir.write("3DfxWrec.exe", installer_sized_file());
    LauncherResult r = run_launcher({}, "wait 2\nsnap no/such/folder/x.png\n", dir.path());
    EXPECT_EQ(r.exit_code, 4) << r.err;
    EXPECT_NE(r.err.find(":2: cannot write the snapshot no/such/folder/x.png"), std::string::npos)
        << r.err;
}
