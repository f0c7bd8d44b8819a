// The build's configurations apart from the tests' own: the one that ./run.sh
// makes, which must need no test tool, and a build of the real payload files,
// whose installer file carries no demo mark.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "install.h"
#include "install_fixture.h"
#include "shell.h"

namespace {

std::string sh_quote(const std::string& s) { return "'" + s + "'"; }

std::set<std::string> lines_of(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.insert(line);
    return out;
}

// The Debian packages of the tests, the benchmarks and the package checks.
const char* const TEST_TOOLS[] = {"dosbox",      "xvfb",         "xdotool",      "x11-apps",
                                  "imagemagick", "libgtest-dev", "libgmock-dev", "libbenchmark-dev",
                                  "lintian",     "groff-base",   "dpkg-dev"};

TEST(BuildOptions, RunScriptInstallsNoTestTool) {
    int status = -1;
    std::set<std::string> run =
        lines_of(shell(PROJECT_SOURCE "/scripts/deps.sh --list run", &status));
    ASSERT_EQ(status, 0);
    std::set<std::string> test =
        lines_of(shell(PROJECT_SOURCE "/scripts/deps.sh --list test", &status));
    ASSERT_EQ(status, 0);
    std::set<std::string> all = lines_of(shell(PROJECT_SOURCE "/scripts/deps.sh --list", &status));
    ASSERT_EQ(status, 0);
    for (const char* tool : TEST_TOOLS) {
        EXPECT_EQ(run.count(tool), 0u) << tool << " is installed by ./run.sh";
        EXPECT_EQ(test.count(tool), 1u) << tool << " is not installed for the tests";
    }
    std::set<std::string> both = run;
    both.insert(test.begin(), test.end());
    EXPECT_EQ(all, both);
    // run.sh asks for the run packages alone.
    std::string script = read_host_file(PROJECT_SOURCE "/run.sh");
    EXPECT_TRUE(std::regex_search(script, std::regex("\\nscripts/deps\\.sh run\\n"))) << script;
}

// run.sh's configure line, from "-S ." on, with the build folder replaced.
std::string run_script_configure(const std::string& build_dir) {
    std::string script = read_host_file(PROJECT_SOURCE "/run.sh");
    std::smatch m;
    if (!std::regex_search(script, m, std::regex("\\ncmake -S \\. -B build-run( [^\\n]*)\\n")))
        return "";
    return "cmake -S " PROJECT_SOURCE " -B " + sh_quote(build_dir) + m[1].str();
}

// The configuration that ./run.sh makes succeeds where GoogleTest, Google
// Benchmark and libpng cannot be found (zlib the launcher needs itself), and
// its build is left to CMAKE_BUILD_PARALLEL_LEVEL.
TEST(BuildOptions, RunScriptConfiguresWithoutTheTestLibraries) {
    ScratchDir scratch;
    std::string configure = run_script_configure(scratch / "build");
    ASSERT_FALSE(configure.empty()) << "run.sh has no line cmake -S . -B build-run ...";
    int status = -1;
    std::string log = shell(configure +
                                " -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
                                " -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"
                                " -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON 2>&1",
                            &status);
    EXPECT_EQ(status, 0) << log;
    std::string ninja = read_host_file(scratch / "build/build.ninja");
    EXPECT_NE(ninja.find("3dfxwrec"), std::string::npos);
    EXPECT_EQ(ninja.find("tests/CMakeFiles"), std::string::npos) << "tests are built";
    EXPECT_EQ(ninja.find("bench/CMakeFiles"), std::string::npos) << "benchmarks are built";
    std::string script = read_host_file(PROJECT_SOURCE "/run.sh");
    EXPECT_FALSE(std::regex_search(script, std::regex("cmake --build[^\\n]* -j"))) << script;
}

// The build folders that a script configures: the words after "-B".
std::set<std::string> build_folders(const std::string& script_name) {
    std::string script = read_host_file(PROJECT_SOURCE "/" + script_name);
    std::set<std::string> folders;
    const std::regex b("\\ncmake -S \\. -B ([^ \\n]+)");
    for (auto it = std::sregex_iterator(script.begin(), script.end(), b);
         it != std::sregex_iterator(); ++it)
        folders.insert((*it)[1].str());
    return folders;
}

// ./run.sh and ./test.sh build with other options, each in folders of its
// own, so that running the one after the other rebuilds nothing.
TEST(BuildOptions, RunAndTestScriptsBuildInFoldersOfTheirOwn) {
    const std::set<std::string> run = build_folders("run.sh"), test = build_folders("test.sh");
    ASSERT_EQ(run.size(), 1u);
    ASSERT_GE(test.size(), 3u);
    for (const std::string& f : run) EXPECT_EQ(test.count(f), 0u) << f << " is built by both";
}

// A build given the payload files through -DPAYLOAD_DIR (stand-ins here,
// laid out as the real ones are) makes an installer file without the mark,
// and a menu entry that runs it.
TEST(BuildOptions, ARealPayloadBuildCarriesNoDemoMark) {
    ScratchDir scratch;
    int status = -1;
    std::string log = shell(std::string(TEST_BINARY_DIR "/tools/mkinstaller standins ") +
                                sh_quote(scratch / "payload") + " 2>&1",
                            &status);
    ASSERT_EQ(status, 0) << log;
    const std::string build = scratch / "build";
    log = shell("cmake -S " PROJECT_SOURCE " -B " + sh_quote(build) +
                    " -G Ninja -DPAYLOAD_DIR=" + sh_quote(scratch / "payload") +
                    " -DWITH_TESTS=OFF -DWITH_BENCH=OFF -DWITH_SDL=OFF 2>&1 && "
                    "cmake --build " +
                    sh_quote(build) + " -j 2 --target installer_file 2>&1",
                &status);
    ASSERT_EQ(status, 0) << log;
    std::string image = read_host_file(build + "/3DfxWrec.exe");
    ASSERT_EQ(image.size(), INSTALLER_LENGTH);
    EXPECT_EQ(image.substr(CRC_TABLE_OFFSET, CRC_MAGIC_LENGTH), CRC_TABLE_MAGIC);
    EXPECT_EQ(image.substr(DEMO_MARK_OFFSET, DEMO_MARK_LENGTH),
              std::string(DEMO_MARK_LENGTH, '\0'));
    // The same payload, as the build's own stand-ins, marked.
    EXPECT_EQ(image.substr(PAYLOAD_OFFSET), built_installer().substr(PAYLOAD_OFFSET));
    if (STANDIN_PAYLOAD) {
        EXPECT_EQ(built_installer().substr(DEMO_MARK_OFFSET, DEMO_MARK_LENGTH), DEMO_MARK);
    }
    // Its menu entry runs the installed installer file, which the launcher
    // finds without an argument; a demo build's runs the demo.
    std::string entry = read_host_file(build + "/packaging/3dfxwrec.desktop");
    EXPECT_NE(entry.find("\nExec=3dfxwrec\n"), std::string::npos) << entry;
    std::string ours = read_host_file(TEST_BINARY_DIR "/packaging/3dfxwrec.desktop");
    EXPECT_NE(ours.find(STANDIN_PAYLOAD ? "\nExec=3dfxwrec --demo\n" : "\nExec=3dfxwrec\n"),
              std::string::npos)
        << ours;
}

}  // namespace
