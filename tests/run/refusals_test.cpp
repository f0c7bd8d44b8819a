// Values that the launcher refuses before anything starts, one row each: the
// command line's and the configuration file's, with the sentence that each
// refusal must hold, and whether it points to --help (a matter of options).
// The runs are headless (run_launcher adds --headless).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install_fixture.h"
#include "run_launcher.h"

namespace {

using namespace std::string_literals;

struct BadValue {
    std::vector<std::string> args;  // "@" stands for the scratch folder
    std::string conf;               // the configuration file's text, "" for none; "@" as above
    std::string says;               // "@" stands for the scratch folder
    bool usage;                     // a usage error: points to --help
};

void PrintTo(const BadValue& b, std::ostream* os) {
    for (const std::string& a : b.args) *os << a << " ";
    if (!b.conf.empty()) *os << "(conf: " << b.conf << ")";
}

std::string at(const std::string& s, const std::string& dir) {
    std::string out;
    for (char c : s) out += c == '@' ? dir : std::string(1, c);
    return out;
}

class Refusal : public ::testing::TestWithParam<BadValue> {};

TEST_P(Refusal, ExitsWithCodeTwoAndSaysWhy) {
    const BadValue& b = GetParam();
    ScratchDir dir;
    dir.mkdirs("C");
    dir.mkdirs("D");
    dir.write("a-file", "x");
    dir.write("3DfxWrec.exe", built_installer());
    std::vector<std::string> args;
    if (!b.conf.empty()) {
        dir.write("my.conf", at(b.conf, dir.path()));
        args = {"--config", dir / "my.conf"};
    } else {
        args = {"--no-config"};
    }
    for (const std::string& a : b.args) args.push_back(at(a, dir.path()));
    LauncherResult r = run_launcher(args, std::nullopt, dir.path());
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(r.err.rfind("3dfxwrec: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(at(b.says, dir.path())), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Run 3dfxwrec --help") != std::string::npos, b.usage) << r.err;
    // With --json the refusal is one object too: its code and its message.
    bool json = false;
    for (const std::string& a : b.args) json |= a == "--json";
    if (json) {
        const std::string head = "{\"code\":2,\"ending\":\"Refused\",\"line\":\"Refused: ";
        EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
        EXPECT_NE(r.out.find(at(b.says, dir.path())), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    } else {
        EXPECT_EQ(r.out, "");
    }
}

const BadValue COMMAND_LINE[] = {
    {{"--drive", "C=@/C", "--drive", "C=@/D"}, "", "drive C: is mapped twice.", true},
    {{"--drive", "c=@/C", "--drive=C=@/D"}, "", "drive C: is mapped twice.", true},
    {{"--drive", "C:@/C"}, "", "--drive C:@/C: write the drive letter, '='", true},
    {{"--drive=C="}, "", "--drive C=: write the drive letter", true},
    {{"--drive", "C=@/a-file"}, "", "onto @/a-file: it is a file, not a folder", false},
    {{"--scale", "9"}, "", "--scale 9: give a whole number from 1 to 8, or 0", true},
    {{"--scale", "12"}, "", "--scale 12: give a whole number", true},
    {{"--scale", "-1"}, "", "--scale -1: give a whole number", true},
    {{"--scale="}, "", "--scale : give a whole number", true},
    {{"--shots="}, "", "--shots needs a folder.", true},
    {{"--mute", "--mute"}, "", "--mute is given twice; give it once.", true},
    {{"--help=me"}, "", "--help=me: --help takes no value.", true},
    {{"--ver"},
     "",
     "--ver is an abbreviation of more than one option: --verify and --version",
     true},
    {{"--no", "x"},
     "",
     "--no is an abbreviation of more than one option: --no-mouse and --no-config",
     true},
    {{"--json"}, "", "--json goes with --unattended or --verify.", true},
    {{"--verify", "--json", "--no-mouse"},
     "",
     "--verify runs no installer; leave out --no-mouse.",
     true},
    {{"--json", "--unattended", "--target", "C:GAMES"},
     "",
     "write the drive letter, a colon, a backslash",
     true},
    {{"--verify", "--no-mouse"}, "", "--verify runs no installer; leave out --no-mouse.", true},
    {{"--verify", "--demo"}, "", "--verify runs no installer; leave out --demo.", true},
    {{"--demo", "--drive", "C=@/C"}, "", "--demo brings its own installer file and drive C:", true},
    {{"--unattended", LAUNCHER_PATH}, "", "is this launcher itself", false},
    {{"--unattended", "--target", "A:\\GAMES"}, "", "drives C: to Z: only", true},
    {{"--unattended", "--target", "C:GAMES"},
     "",
     "write the drive letter, a colon, a backslash",
     true},
};
INSTANTIATE_TEST_SUITE_P(CommandLine, Refusal, ::testing::ValuesIn(COMMAND_LINE));

const BadValue CONFIGURATION[] = {
    {{}, "drive C = @/C\ndrive c = @/D\n", "@/my.conf:2: drive C is mapped twice.", false},
    {{}, "scale = 9\n", "@/my.conf:1: scale = 9: give a whole number from 1 to 8, or 0", false},
    {{}, "scale = -1\n", "@/my.conf:1: scale = -1: give a whole number", false},
    {{}, "\nfullscreen = maybe\n", "@/my.conf:2: fullscreen takes yes or no.", false},
    {{}, "drive C = @/C\0x\n"s, "@/my.conf:1: the line holds a NUL byte", false},
    {{},
     "# mine\ndrive D = @/missing\n",
     "@/my.conf:2: Cannot map drive D: onto @/missing: there is no such folder.",
     false},
    {{},
     "drive D = \"@/a-file\"\n",
     "@/my.conf:1: Cannot map drive D: onto @/a-file: it is a file",
     false},
    {{}, "installer = @/none.exe\n", "@/my.conf:1: there is no installer file @/none.exe", false},
    // Named, or found as 3DfxWrec.exe where case does not count (Windows),
    // the launcher is no installer file.
    {{}, "installer = " LAUNCHER_PATH "\n", "is this launcher itself", false},
    {{},
     "volume = 3\n",
     "unknown setting \"volume\"; the settings are drive X, scale, fullscreen, mute, shots and "
     "installer.",
     false},
};
INSTANTIATE_TEST_SUITE_P(ConfigurationFile, Refusal, ::testing::ValuesIn(CONFIGURATION));

}  // namespace
