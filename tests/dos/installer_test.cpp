// 3DfxWrec.exe, the DOS build, run in DOSBox: the self-check, whole runs from
// the keyboard and with the mouse, and the screens against the host build's.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "dosbox_fixture.h"
#include "install.h"

namespace fs = std::filesystem;

namespace dostest {
namespace {

const char* const SELF_CHECK_MESSAGE =
    "\r\n\r\nERROR: Installer file size is incorrect\r\n\r\n"
    "Probably cause is a bad (incomplete) download.\r\n";

struct SelfCheckCase {
    const char* name;
    long change;          // bytes added to the installer file (negative: cut off)
    const char* command;  // how the batch file starts it
};

void PrintTo(const SelfCheckCase& c, std::ostream* os) { *os << c.name; }

class SelfCheck : public DosboxTest, public ::testing::WithParamInterface<SelfCheckCase> {};

TEST_P(SelfCheck, PrintsTheMessageAndExitsWith1) {
    const SelfCheckCase& c = GetParam();
    std::string exe = root() + "/3DfxWrec.exe";
    uintmax_t size = fs::file_size(exe);
    if (c.change > 0) {
        std::ofstream(exe, std::ios::binary | std::ios::app) << std::string(size_t(c.change), 'x');
    } else if (c.change < 0) {
        fs::resize_file(exe, size - uintmax_t(-c.change));
    } else {
        // Started from A: by its path on C:, with no installer file in A:.
        fs::rename(exe, root() + "/C/3DfxWrec.exe");
    }
    dosbox::Session& s = session();
    std::string error;
    ASSERT_TRUE(s.start(c.command, true, &error)) << error;
    ASSERT_TRUE(s.wait_exit(60)) << "the program did not end";
    EXPECT_EQ(s.exit_code(), 1);
    EXPECT_EQ(s.console(), SELF_CHECK_MESSAGE);
    EXPECT_EQ(mode_after(), "mode 3");
    EXPECT_EQ(dos_state_change(), "");
}

INSTANTIATE_TEST_SUITE_P(Installer, SelfCheck,
                         ::testing::Values(SelfCheckCase{"OneByteShort", -1, "3DFXWREC.EXE"},
                                           SelfCheckCase{"OneByteLong", 1, "3DFXWREC.EXE"},
                                           SelfCheckCase{"NotInTheCurrentDirectory", 0,
                                                         "C:\\3DFXWREC.EXE"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A user who presses a key on the title screen, `key` in the dialog and a key
// on the result screen, each once its screen is there.
class DialogKeyRun : public DosboxTest {
protected:
    void run_with_dialog_key(dosbox::Session& s, const HostPictures& host, const char* key,
                             bool capture_console) {
        ASSERT_NO_FATAL_FAILURE(open_the_dialog(s, host, capture_console));
        ASSERT_TRUE(s.key(key));
        ASSERT_TRUE(wait_screen(host.result, STAR_TOLERANCE, 60, "result"));
        ASSERT_TRUE(leave_screen(host.result, STAR_TOLERANCE, "space"));
        ASSERT_TRUE(s.wait_exit(30)) << "the program did not end";
    }
};

// The whole run from the keyboard: a key on the title screen, Enter in the
// dialog, a key on the result screen. Every screen is compared with the host
// build's picture of it; the dialog must be the same pixel for pixel. On both
// adapters: DOSBox's mouse driver keeps the graphics controller's state on a
// VGA, not on an EGA.
class KeyboardInstall : public DialogKeyRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(KeyboardInstall, CopiesTheTenFiles) {
    HostPictures host = host_pictures({{"Return"}, {}});
    ASSERT_FALSE(host.title.empty() || host.dialog.empty() || host.result.empty());

    dosbox::Options options;
    options.machine = GetParam();
    dosbox::Session& s = session(options);
    ASSERT_NO_FATAL_FAILURE(run_with_dialog_key(s, host, "Return", true));

    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(identical_files(), 10);
    EXPECT_EQ(mode_after(), "mode 3");
    EXPECT_EQ(dos_state_change(), "");
    EXPECT_EQ(s.console(), "");
}

INSTANTIATE_TEST_SUITE_P(Installer, KeyboardInstall, ::testing::Values("ega", "vgaonly"),
                         [](const auto& info) { return std::string(info.param); });

// The copy's progress screen is the host build's: the same text and frame,
// and the bar filled from the left in the host's colour. At about a 386's
// speed, so that the copy lasts for more than one look at the screen.
TEST_F(DialogKeyRun, TheProgressScreenIsTheHosts) {
    HostPictures host = host_pictures({{"Return"}, {}});
    ASSERT_FALSE(host.dialog.empty() || host.keyed.empty() || host.result.empty());

    dosbox::Options options;
    options.cycles = 3000;
    dosbox::Session& s = session(options);
    ASSERT_NO_FATAL_FAILURE(open_the_dialog(s, host, false));
    ASSERT_TRUE(s.key("Return"));
    ASSERT_TRUE(wait_progress(host.keyed, 60));
    ASSERT_TRUE(wait_screen(host.result, STAR_TOLERANCE, 60, "result"));
    ASSERT_TRUE(leave_screen(host.result, STAR_TOLERANCE, "space"));
    ASSERT_TRUE(s.wait_exit(30)) << "the program did not end";
    EXPECT_EQ(identical_files(), 10);
}

TEST_F(DialogKeyRun, ExitInTheDialogWritesNothing) {
    HostPictures host = host_pictures({{"Escape"}, {}});
    ASSERT_FALSE(host.dialog.empty() || host.result.empty());
    std::vector<std::string> before = c_listing();

    dosbox::Session& s = session();
    ASSERT_NO_FATAL_FAILURE(run_with_dialog_key(s, host, "Escape", false));

    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(c_listing(), before);
    EXPECT_EQ(mode_after(), "mode 3");
    EXPECT_EQ(dos_state_change(), "");
}

// No game directory: the dialog says so, and Enter leads to the failure screen.
TEST_F(DialogKeyRun, GameNotFoundShowsTheFailure) {
    fs::remove_all(game());
    HostPictures host = host_pictures({{"Return"}, {}, false});
    ASSERT_FALSE(host.dialog.empty() || host.result.empty());
    std::vector<std::string> before = c_listing();

    dosbox::Session& s = session();
    ASSERT_NO_FATAL_FAILURE(run_with_dialog_key(s, host, "Return", false));

    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(c_listing(), before);
    EXPECT_EQ(mode_after(), "mode 3");
    EXPECT_EQ(dos_state_change(), "");
}

// C: on a real disk (a tmpfs) that fills up during one file: the copy must
// say "Error unpacking installation files" (result 2), as the host build does
// on the same disk, leave the files before it whole, that file absent or as it
// was before, never short, and nothing after it or of its own behind. DOSBox
// takes every write and the close even when its host file system is full.
struct FullDiskCase {
    const char* name;
    int filling;  // the file during which the disk fills (both lie in the game directory itself)
    const char* old;  // what that file holds before the run (nullptr: no such file)
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class FullDisk : public DialogKeyRun, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDisk, Gives2AndNeverAShortFile) {
    const FullDiskCase& c = GetParam();
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    auto pages = [&](uint64_t bytes) { return (bytes + page - 1) / page; };
    // Room for the files before, the old file, and all but one page of the
    // new one, of which the journal takes one more. The tmpfs counts whole
    // pages; its folders take none.
    uint64_t room = pages(files[c.filling].size) - 1;
    for (int i = 0; i < c.filling; ++i) room += pages(files[i].size);
    if (c.old) room += pages(strlen(c.old));
    auto prepare = [&](const std::string& c_dir) {
        if (c.old)
            std::ofstream(c_dir + "/Games/Wreck/" + files[c.filling].name, std::ios::binary)
                << c.old;
    };

    SmallDisk disk(root() + "/C", room * page);
    if (!disk.error().empty()) GTEST_SKIP() << disk.error();
    prepare(root() + "/C");

    // The host build on the same disk shows the failure screen that DOSBox must show.
    HostPictures host = host_pictures({{"Return"}, {}, true, room * page, prepare});
    HostPictures done = host_pictures({{"Return"}, {}});
    ASSERT_FALSE(host.result.empty() || done.result.empty());
    ASSERT_GT(pages_apart(host.result, done.result), STAR_TOLERANCE)
        << "the host build shows its success screen on the full disk";

    dosbox::Session& s = session();
    ASSERT_NO_FATAL_FAILURE(run_with_dialog_key(s, host, "Return", false));
    EXPECT_EQ(s.exit_code(), 0);

    auto lower = [](std::string t) {
        for (char& ch : t) ch = char(tolower((unsigned char)ch));
        return t;
    };
    // The game's folders and the old file: nothing else, since the files
    // before it are undone.
    std::set<std::string> want = {"data", "data/64x48x8", "data/64x48x8/fonts", "data/pixelmap",
                                  "data/races"};
    if (c.old) {
        std::string name = lower(files[c.filling].name);
        for (char& ch : name)
            if (ch == '\\') ch = '/';
        want.insert(name);
    }
    for (int i = 0; i < c.filling; ++i) EXPECT_EQ(installed(i), "") << files[i].name;
    EXPECT_EQ(installed(c.filling), c.old ? c.old : "")
        << files[c.filling].name << " is not as it was";
    std::set<std::string> got;
    for (auto& e : fs::recursive_directory_iterator(game()))
        got.insert(lower(fs::relative(e.path(), game()).string()));
    EXPECT_EQ(got, want);
    EXPECT_EQ(mode_after(), "mode 3");
    EXPECT_EQ(dos_state_change(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Installer, FullDisk,
    ::testing::Values(FullDiskCase{"LastFile", PAYLOAD_FILES - 1, nullptr},
                      FullDiskCase{"FifthFile", 4, nullptr},
                      FullDiskCase{"LastFileOverAnOlderOne", PAYLOAD_FILES - 1, "an older FAQ\r\n"},
                      FullDiskCase{"FirstFileOverAnOlderOne", 0, "an older program"}),
    [](const auto& info) { return std::string(info.param.name); });

// One byte of keyboard.cok changed in the installer file: the DOS build's CRC
// check gives "Error unpacking installation files" (as the host build shows
// it), and nothing is installed, not even voodo2c.exe before it.
TEST_F(DialogKeyRun, AChangedPayloadByteGivesTheUnpackError) {
    Plan plan{{"Return"}, {}};
    plan.changed_byte = PAYLOAD_OFFSET + files[0].size + 400;  // inside keyboard.cok
    HostPictures host = host_pictures(plan);
    ASSERT_FALSE(host.dialog.empty() || host.result.empty());
    invert_byte(root() + "/3DfxWrec.exe", plan.changed_byte);

    dosbox::Session& s = session();
    ASSERT_NO_FATAL_FAILURE(run_with_dialog_key(s, host, "Return", false));

    EXPECT_EQ(s.exit_code(), 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(installed(i), "") << "payload file " << i;
    EXPECT_EQ(mode_after(), "mode 3");
}

// The host path of payload file i below the demo's game folder `game`, in the
// case of the demo's folders (Data, Data/PixelMap, ...).
std::string demo_name(const std::string& game, int i) {
    std::string n = files[i].name;
    const char* dirs[][2] = {{"DATA\\64X48X8\\FONTS\\", "Data/64x48x8/Fonts/"},
                             {"DATA\\PIXELMAP\\", "Data/PixelMap/"},
                             {"DATA\\RACES\\", "Data/Races/"},
                             {"DATA\\", "Data/"}};
    for (auto& d : dirs)
        if (n.compare(0, strlen(d[0]), d[0]) == 0)
            return game + "/" + d[1] + n.substr(strlen(d[0]));
    return game + "/" + n;
}

// Every target holds the user's own copy, and one name is taken by a
// directory, which no file can replace: result 3 before anything is written,
// and the user's files as they were.
TEST_F(DialogKeyRun, ATargetThatCannotBeCreatedChangesNothing) {
    auto prepare = [](const std::string& c_dir) {
        for (int i = 0; i < PAYLOAD_FILES; ++i) {
            const std::string name = demo_name(c_dir + "/Games/Wreck", i);
            if (i == 6) {
                fs::create_directories(name);
                std::ofstream(name + "/INSIDE.TXT", std::ios::binary) << "inside\r\n";
            } else {
                std::ofstream(name, std::ios::binary) << "the user's " << files[i].name << "\r\n";
            }
        }
    };
    HostPictures host = host_pictures({{"Return"}, {}, true, 0, prepare});
    ASSERT_FALSE(host.dialog.empty() || host.result.empty());
    prepare(root() + "/C");
    std::vector<std::string> before = c_listing();

    dosbox::Session& s = session();
    ASSERT_NO_FATAL_FAILURE(run_with_dialog_key(s, host, "Return", false));

    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(c_listing(), before);
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        if (i != 6) {
            EXPECT_EQ(installed(i), "the user's " + std::string(files[i].name) + "\r\n");
        }
    }
    EXPECT_EQ(mode_after(), "mode 3");
}

// DOSBox killed in the middle of the first file, as a power cut would stop
// the PC, then started again on the same folders: the next run settles what
// the first left and installs the whole set, leaving no name of its own.
TEST_F(DialogKeyRun, APowerCutMidCopyIsSettledByTheNextRun) {
    HostPictures host = host_pictures({{"Return"}, {}});
    ASSERT_FALSE(host.dialog.empty() || host.result.empty());
    for (int i = 0; i < PAYLOAD_FILES; ++i)
        std::ofstream(demo_name(game(), i), std::ios::binary) << "an older " << files[i].name;
    auto own_names = [&] {
        std::vector<std::string> own;
        for (auto& e : fs::recursive_directory_iterator(root() + "/C"))
            if (e.path().filename().string().find(".$$$") != std::string::npos)
                own.push_back(e.path().string());
        return own;
    };
    auto new_file_size = [&]() -> uintmax_t {
        std::error_code ec;
        for (auto& e : fs::directory_iterator(game(), ec))
            if (e.path().filename().string().rfind("WRNEW", 0) == 0)
                return fs::file_size(e.path(), ec);
        return 0;
    };

    dosbox::Options slow;
    slow.cycles = 3000;  // a 386's pace: the first file takes seconds
    {
        dosbox::Session& s = session(slow);
        ASSERT_NO_FATAL_FAILURE(open_the_dialog(s, host, false));
        ASSERT_TRUE(s.key("Return"));
        for (int t = 0; t < 3000 && new_file_size() < 100000; ++t) usleep(10000);
        ASSERT_GE(new_file_size(), 100000u) << "the copy never got far into its first file";
        s.cut_power();
    }
    EXPECT_FALSE(own_names().empty()) << "the cut left nothing to settle";
    EXPECT_EQ(identical_files(), 0);

    dosbox::Session& again = session();
    ASSERT_NO_FATAL_FAILURE(run_with_dialog_key(again, host, "Return", false));
    EXPECT_EQ(again.exit_code(), 0);
    EXPECT_EQ(identical_files(), 10);
    EXPECT_EQ(own_names(), std::vector<std::string>{});
}

// An empty path: the DOS build asks DOS for C:\\DATA and the like, which
// DOSBox takes as C:\DATA, so that a game directory at the root of the drive
// is found and installed into. The host build must do the same.
TEST_F(DialogKeyRun, AnEmptyPathMeansTheRootOnBothBuilds) {
    auto prepare = [](const std::string& c_dir) {
        fs::remove_all(c_dir + "/Games");
        for (const char* d : {"Data/PixelMap", "Data/Races", "Data/64x48x8/Fonts"})
            fs::create_directories(c_dir + "/" + d);
    };
    // Nothing is found, so the dialog shows F: drive C, then the path emptied.
    std::vector<std::string> keys = {"d", "c", "p"};
    for (int i = 0; i < 30; ++i) keys.push_back("BackSpace");
    keys.push_back("Return");
    HostPictures host = host_pictures({keys, {"Return"}, true, 0, prepare});
    ASSERT_FALSE(host.keyed.empty() || host.result.empty());
    HostPictures success = host_pictures({{"Return"}, {}});
    EXPECT_LE(pages_apart(host.result, success.result), STAR_TOLERANCE)
        << "the host build does not install into the root";
    prepare(root() + "/C");

    dosbox::Session& s = session();
    ASSERT_NO_FATAL_FAILURE(open_the_dialog(s, host, false));
    for (const std::string& k : keys) {
        ASSERT_TRUE(s.key(k));
        usleep(150000);
    }
    ASSERT_TRUE(wait_screen(host.keyed, 16, 10, "empty_path"));
    ASSERT_TRUE(s.key("Return"));
    ASSERT_TRUE(wait_screen(host.result, STAR_TOLERANCE, 60, "result"));
    ASSERT_TRUE(leave_screen(host.result, STAR_TOLERANCE, "space"));
    ASSERT_TRUE(s.wait_exit(30)) << "the program did not end";
    // DOSBox writes new names in upper case: found as DOS finds them.
    auto lower = [](std::string t) {
        for (char& ch : t) ch = char(tolower((unsigned char)ch));
        return t;
    };
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        std::string want = lower(fs::relative(demo_name(root() + "/C", i), root() + "/C").string()),
                    got;
        for (auto& e : fs::recursive_directory_iterator(root() + "/C"))
            if (lower(fs::relative(e.path(), root() + "/C").string()) == want)
                got = read_host_file(e.path().string());
        EXPECT_TRUE(got == payload(i)) << files[i].name << " is not the payload's copy";
    }
}

// The dialog's Install button clicked with DOSBox's mouse. DOSBox places its
// pointer from the host pointer's place in the window (the window and the
// screen are both 640x350 here), so the click lands where it is aimed.
TEST_F(DosboxTest, MouseClickOnInstall) {
    HostPictures host = host_pictures({{"Return"}, {}});
    ASSERT_FALSE(host.dialog.empty() || host.result.empty());

    dosbox::Session& s = session();
    ASSERT_NO_FATAL_FAILURE(open_the_dialog(s, host, false));
    ASSERT_TRUE(s.click(90, 300));  // the middle of Install (40..140, 280..320)
    ASSERT_TRUE(wait_screen(host.result, STAR_TOLERANCE, 60, "result", 90, 300));
    ASSERT_TRUE(s.key("space"));
    ASSERT_TRUE(s.wait_exit(30)) << "the program did not end";

    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(identical_files(), 10);
    EXPECT_EQ(mode_after(), "mode 3");
    EXPECT_EQ(dos_state_change(), "");
}

// The path editor leaves the pointer shown, and DOSBox's driver redraws it by
// itself when the mouse moves, leaving the EGA's graphics controller in its
// own state: what is typed afterwards must still appear. The blinking cursor
// may show another colour than the host's.
TEST_F(DosboxTest, TypingAfterTheMouseMovedInThePathEditor) {
    const std::vector<std::string> typed = {"p", "g", "a", "m", "e", "s"};
    HostPictures host = host_pictures({typed, {"Escape", "Escape"}});
    ASSERT_FALSE(host.keyed.empty());

    dosbox::Session& s = session();
    ASSERT_NO_FATAL_FAILURE(open_the_dialog(s, host, false));
    ASSERT_TRUE(s.key("p"));
    usleep(500000);
    for (size_t i = 1; i < typed.size(); ++i) {
        ASSERT_TRUE(s.move(400 + 30 * int(i), 250));  // over the dialog, away from the path box
        usleep(200000);
        ASSERT_TRUE(s.key(typed[i]));
        usleep(200000);
    }
    EXPECT_TRUE(
        wait_screen(host.keyed, 16, 10, "path_editor", 400 + 30 * int(typed.size() - 1), 250));
}

}  // namespace
}  // namespace dostest
