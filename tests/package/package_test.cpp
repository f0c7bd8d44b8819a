// The Debian package that cpack makes in the build folder: its files, its
// dependencies, and the launcher run from a scratch root that it is unpacked
// into. The manual page: it renders, and it keeps up with --help.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "install.h"
#include "install_fixture.h"
#include "run_launcher.h"
#include "shell.h"

namespace fs = std::filesystem;

namespace {

// Makes the Debian package with cpack in a scratch folder and examines it through shell commands:
// its control fields and file list, lintian's report, and a demo run by the launcher from the
// unpacked tree. The changelog, bash completion and manual page are checked straight from their
// source files, with the launcher's --help text as the reference for options and exit codes.
// Checks that depend on an optional tool or build setting are skipped or narrowed when it is
// absent.
std::string sh_quote(const std::string& s) { return "'" + s + "'"; }

// The regular files that `dpkg-deb -c` lists, as paths without the leading ".".
std::set<std::string> package_files(const std::string& deb) {
    std::set<std::string> out;
    std::istringstream lines(shell("dpkg-deb -c " + sh_quote(deb)));
    std::string line;
    while (std::getline(lines, line)) {
        // The listing starts each line with the mode string, as ls -l does, and "-" there marks a
        // regular file.
        if (line.empty() || line[0] != '-') continue;  // directories and links
        size_t at = line.find(" ./");
        // Skips the space and the dot: " ./usr/bin/x" becomes "/usr/bin/x".
        if (at != std::string::npos) out.insert(line.substr(at + 2));
    }
    return out;
}

// The .deb that cpack makes into `scratch`/out, or "" (with *log saying why).
std::string make_package(const ScratchDir& scratch, std::string* log) {
    int status = -1;
    *log = shell(std::string(CPACK_PATH " -G DEB --config " CPACK_CONFIG " -B ") +
                     sh_quote(scratch / "out") + " 2>&1",
                 &status);
    if (status != 0) return "";
    // The file name contains the version, so the package is found by its extension. The search
    // does not go into subfolders, which keeps cpack's own staging tree out of it.
    for (const auto& e : fs::directory_iterator(scratch / "out"))
        if (e.path().extension() == ".deb") return e.path().string();
    return "";
}

// Kept as text because the sizes are parts of folder names; the test converts them to numbers when
// it compares them with the PNG headers.
const char* const ICON_SIZES[] = {"16", "32", "48", "64", "128", "256"};

TEST(Package, InstallsTheToolIntoAScratchRootThatRunsADemo) {
    if (!STANDIN_PAYLOAD) GTEST_SKIP() << "a build of the real payload files has no demo";
    ScratchDir scratch;
    std::string log;
    const std::string deb = make_package(scratch, &log);
    ASSERT_FALSE(deb.empty()) << "cpack made no .deb:\n" << log;

    EXPECT_EQ(shell("dpkg-deb -f " + sh_quote(deb) + " Version"), PROJECT_VERSION_TEXT "-1\n");
    std::string depends = shell("dpkg-deb -f " + sh_quote(deb) + " Depends");
    // The launcher's zlib (snapshots, the CRC-32), the system's shared one.
    EXPECT_NE(depends.find("zlib1g"), std::string::npos) << depends;
    if (WITH_SDL_LIBRARY) {
        // The window module's; the launcher may carry its own C++ runtime.
        EXPECT_NE(depends.find("libstdc++6"), std::string::npos) << depends;
        EXPECT_NE(depends.find("libsdl2"), std::string::npos) << depends;
    }
    std::set<std::string> want = {"/usr/bin/3dfxwrec",
                                  "/usr/share/3dfxwrec/demo/3DfxWrec.exe",
                                  "/usr/share/doc/3dfxwrec/README.md",
                                  "/usr/share/doc/3dfxwrec/copyright",
                                  "/usr/share/doc/3dfxwrec/changelog.Debian.gz",
                                  "/usr/share/man/man6/3dfxwrec.6.gz",
                                  "/usr/share/applications/3dfxwrec.desktop",
                                  "/usr/share/bash-completion/completions/3dfxwrec",
                                  "/usr/share/lintian/overrides/3dfxwrec"};
    if (WITH_SDL_LIBRARY) want.insert("/usr/lib/3dfxwrec/3dfxwrec-window.so");
    if (WITH_ICONS)
        for (const char* size : ICON_SIZES)
            want.insert(std::string("/usr/share/icons/hicolor/") + size + "x" + size +
                        "/apps/3dfxwrec.png");
    EXPECT_EQ(package_files(deb), want);

    const std::string root = scratch / "root";
    int status = -1;
    shell("dpkg -x " + sh_quote(deb) + " " + sh_quote(root) + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    // Each icon is a PNG of the size that its folder names.
    if (WITH_ICONS)
        for (const char* size : ICON_SIZES) {
            std::string png = read_host_file(root + "/usr/share/icons/hicolor/" + size + "x" +
                                             size + "/apps/3dfxwrec.png");
            ASSERT_GE(png.size(), 24u) << size;
            auto be32 = [&](size_t at) {
                return static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24 |
                       static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16 |
                       static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8 |
                       static_cast<uint8_t>(png[at + 3]);
            };
            EXPECT_EQ(png.substr(1, 3), "PNG") << size;
            EXPECT_EQ(be32(16), static_cast<uint32_t>(atoi(size))) << "width of " << size;
            EXPECT_EQ(be32(20), static_cast<uint32_t>(atoi(size))) << "height of " << size;
        }
    const std::string launcher = root + "/usr/bin/3dfxwrec";
    EXPECT_EQ(shell(sh_quote(launcher) + " --version", &status),
              "3dfxwrec " PROJECT_VERSION_TEXT "\n");
    EXPECT_EQ(status, 0);
    const std::string installer = read_host_file(root + "/usr/share/3dfxwrec/demo/3DfxWrec.exe");
    ASSERT_EQ(installer, built_installer());
    EXPECT_EQ(installer.substr(DEMO_MARK_OFFSET, DEMO_MARK_LENGTH), DEMO_MARK);

    // The packaged demo, copied where it may be written to, installs there.
    fs::copy(root + "/usr/share/3dfxwrec/demo", scratch / "run", fs::copy_options::recursive);
    LauncherResult r =
        run_launcher({"--drive", "C=C"}, read_host_file(DEMO_SCRIPT), scratch / "run", launcher);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (int i = 0; i < PAYLOAD_FILES; ++i)
        EXPECT_EQ(scratch.read("run/C/Games/Wreck/" + payload_host_name(i)),
                  payload_slice(installer, i))
            << files[i].name;
    EXPECT_TRUE(scratch.exists("run/demo-6-done.png"));
}

// lintian, Debian's package checker, finds nothing to warn of; nor the
// missing hardening, stripping and compression that it only mentions; and
// nothing at all with its informational and pedantic tags.
TEST(Package, PassesLintian) {
    int status = -1;
    shell("command -v lintian >/dev/null", &status);
    if (status != 0) GTEST_SKIP() << "lintian is not installed (scripts/deps.sh test installs it)";
    ScratchDir scratch;
    std::string log;
    const std::string deb = make_package(scratch, &log);
    ASSERT_FALSE(deb.empty()) << "cpack made no .deb:\n" << log;
    std::string report = shell(
        "lintian --fail-on error,warning --display-info --pedantic "
        "--tag-display-limit 0 " +
            sh_quote(deb) + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << report;
    std::vector<std::string> tags = {"E: ", "W: ", "binary-has-unneeded-section",
                                     "unstripped-binary", "uncompressed-manual-page"};
    if (HARDENED) tags.push_back("hardening-no-");
    for (const std::string& tag : tags)
        EXPECT_EQ(report.find(tag), std::string::npos) << tag << " in:\n" << report;
    // Every other tag too, but the hardening that a sanitized or debug build lacks.
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("I: ", 0) == 0 || line.rfind("P: ", 0) == 0) {
            EXPECT_TRUE(!HARDENED && line.find("hardening-no-") != std::string::npos) << line;
        }
    }
    // The completion works where bash-completion is: the package suggests it.
    EXPECT_EQ(shell("dpkg-deb -f " + sh_quote(deb) + " Suggests"), "bash-completion\n");
}

// The package's changelog speaks of the version that the package carries.
TEST(Package, ChangelogStartsWithThePackagesVersion) {
    std::string first = shell("head -n 1 " PACKAGING_DIR "/changelog");
    // The match is required at position 0, so the newest entry must carry the version. Raising the
    // project's version without a new changelog entry fails here.
    EXPECT_EQ(first.rfind("3dfxwrec (" PROJECT_VERSION_TEXT "-1) ", 0), 0u) << first;
}

// What bash offers after "3dfxwrec --": every option of the help text.
TEST(Package, BashCompletionOffersEveryOptionOfTheHelpText) {
    int status = -1;
    std::string offered = shell("bash -c 'source " PACKAGING_DIR
                                "/3dfxwrec.bash-completion && "
                                "COMP_WORDS=(3dfxwrec --) COMP_CWORD=1 && _3dfxwrec && "
                                "printf \"%s\\n\" \"${COMPREPLY[@]}\"' 2>&1",
                                &status);
    ASSERT_EQ(status, 0) << offered;
    std::set<std::string> offers;
    std::istringstream lines(offered);
    for (std::string line; std::getline(lines, line);) offers.insert(line);
    const std::string help = shell(LAUNCHER_PATH " --help");
    std::regex option("^  (--[a-z-]+)", std::regex::ECMAScript | std::regex::multiline);
    int seen = 0;
    for (std::sregex_iterator m(help.begin(), help.end(), option), end; m != end; ++m, ++seen)
        EXPECT_EQ(offers.count((*m)[1]), 1u) << (*m)[1] << " is not offered: " << offered;
    EXPECT_GE(seen, 8) << help;
    // After --scale, the scales; after --script, files.
    std::string scales = shell("bash -c 'source " PACKAGING_DIR
                               "/3dfxwrec.bash-completion && "
                               "COMP_WORDS=(3dfxwrec --scale \"\") COMP_CWORD=2 && _3dfxwrec && "
                               "echo \"${COMPREPLY[*]}\"'");
    EXPECT_EQ(scales, "0 1 2 3 4 5 6 7 8\n");
}

std::string launcher_help() { return shell(LAUNCHER_PATH " --help"); }

std::string manual_page() { return read_host_file(MANUAL_PAGE); }

// The text of the page's section `name`, up to the next section.
std::string manual_section(const std::string& name) {
    std::string page = manual_page();
    // The newline makes the whole heading match, so "EXIT" does not find "EXIT STATUS". The
    // heading has to be written without quotes in the page.
    size_t from = page.find(".SH " + name + "\n");
    if (from == std::string::npos) return "";
    // The last section has no heading after it and runs to the end of the page. A missing section
    // gives "", which the callers treat as a failure.
    size_t to = page.find("\n.SH ", from + 1);
    return page.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

TEST(ManualPage, DescribesEveryOptionOfTheHelpText) {
    const std::string help = launcher_help();
    std::string options = manual_section("OPTIONS");
    ASSERT_FALSE(options.empty()) << "no OPTIONS section in " MANUAL_PAGE;
    std::regex option("^  (--[a-z-]+)", std::regex::ECMAScript | std::regex::multiline);
    int seen = 0;
    for (std::sregex_iterator m(help.begin(), help.end(), option), end; m != end; ++m, ++seen) {
        std::string name = (*m)[1];
        // The page writes a literal minus as \-, so "--scale" is looked for as "\-\-scale".
        std::string roff = std::regex_replace(name, std::regex("-"), "\\-");
        // An item's tag: .B, .BI or .BR, then the option, then its argument or nothing.
        bool tagged = false;
        for (const char* macro : {"\n.B ", "\n.BI ", "\n.BR "})
            for (const char* after : {" ", "\n"})
                tagged = tagged || options.find(macro + roff + after) != std::string::npos;
        EXPECT_TRUE(tagged) << name << " is not an item of OPTIONS";
    }
    EXPECT_GE(seen, 8) << help;
}

TEST(ManualPage, ListsEveryExitCodeOfTheHelpText) {
    std::string help = launcher_help();
    size_t at = help.find("Exit code");
    ASSERT_NE(at, std::string::npos) << help;
    const std::string codes = help.substr(at);
    std::string status = manual_section("EXIT STATUS");
    ASSERT_FALSE(status.empty()) << "no EXIT STATUS section in " MANUAL_PAGE;
    // Numbers of the help's exit code paragraph, apart from durations ("2 s").
    std::regex number("\\b([0-9]+)\\b(?! s\\b)");
    int seen = 0;
    for (std::sregex_iterator m(codes.begin(), codes.end(), number), end; m != end; ++m, ++seen) {
        std::string code = (*m)[1];
        // Whole numbers again: code 1 is not satisfied by a 12 in the page.
        EXPECT_TRUE(std::regex_search(status, std::regex("\\b" + code + "\\b")))
            << "exit code " << code << " is not in EXIT STATUS";
    }
    EXPECT_GE(seen, 6) << codes;
}

TEST(ManualPage, RendersWithoutWarnings) {
    int status = -1;
    shell("command -v groff >/dev/null", &status);
    if (status != 0) GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
    // -z suppresses the rendered page and -ww turns on all warnings, so whatever is printed is a
    // diagnostic. The output is checked apart from the status because groff can warn and still
    // exit with 0.
    std::string out = shell("groff -man -Tutf8 -ww -z " MANUAL_PAGE " 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "");
}

}  // namespace
