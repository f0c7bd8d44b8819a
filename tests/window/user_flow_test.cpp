// A user's run in the window: the title screen, Enter, the dialog (its
// picture as the headless run shows it, and as Ctrl+F5 saves it), a click on
// Install, the result screen, a key, the installed files and the click's sound.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tone_analysis.h"
#include "window_fixture.h"

using namespace winfix;

namespace {

const std::string STEPS =
    "wait 30\n"
    "snap title.png\n"
    "key Enter\n"
    "wait 60\n"
    "snap dialog.png\n"
    "mouse 90 300\n"
    "down left\n"
    "wait 3\n"
    "up left\n"
    "wait 350\n"
    "snap result.png\n"
    "key Enter\n";

bool wait_for_file(const std::string& path, double seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (access(path.c_str(), R_OK) == 0) return true;
        usleep(50000);
    }
    return false;
}

// The threads of process `pid` that SDL runs for a sound device.
int sound_threads(pid_t pid) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return -1;
    int n = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::string name;
        std::getline(std::ifstream(tasks + "/" + e->d_name + "/comm"), name);
        if (name.rfind("SDLAudio", 0) == 0) ++n;
    }
    closedir(dir);
    return n;
}

bool sound_device_closes(pid_t pid, double seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (sound_threads(pid) == 0) return true;
        usleep(50000);
    }
    return false;
}

}  // namespace

TEST_F(WindowTest, AUserInstallsWithTheKeyboardAndTheMouse) {
    std::map<std::string, Image> want = headless_pictures(STEPS);
    ASSERT_EQ(want.size(), 3u);
    WindowRun w;
    start(w, {"--shots", root()});

    expect_screen(w, want["title"], true, 15, "the title screen");
    w.key("Return");
    expect_screen(w, want["dialog"], false, 15, "the dialog after its search");

    // Ctrl+F5 saves the displayed page, without the pointer.
    w.key("ctrl+F5");
    std::string saved = root() + "/3dfxwrec-001.png";
    ASSERT_TRUE(wait_for_file(saved, 5)) << w.err();
    usleep(200000);  // the file is complete once its message is out
    Image shot;
    std::string error;
    ASSERT_TRUE(shot.load_png(saved, &error)) << error;
    EXPECT_EQ(differing_pixels(want["dialog"], shot), 0);
    EXPECT_NE(w.err().find("saved the picture as " + saved), std::string::npos) << w.err();

    // Silent so far: no sound thread runs; the click opens the device again.
    EXPECT_TRUE(sound_device_closes(w.pid(), 10)) << sound_threads(w.pid()) << " sound threads";
    w.click(INSTALL_X, INSTALL_Y);
    expect_screen(w, want["result"], true, 30, "the result screen", INSTALL_X, INSTALL_Y);
    w.key("Return");
    EXPECT_EQ(w.wait_exit(10), 0) << w.err();
    EXPECT_EQ(identical_files(), 10);

    // The click of the pressed button: 3000 Hz for 3 ms, 500 Hz for 5 ms,
    // 1000 Hz for 2 ms, each as long as its delay (which may overrun a little).
    std::vector<Tone> tones = find_tones(sound(), SOUND_RATE);
    ASSERT_EQ(tones.size(), 3u) << describe(tones, SOUND_RATE);
    const double hz[3] = {3000, 500, 1000}, ms[3] = {3, 5, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(tones[i].hz, hz[i]) << describe(tones, SOUND_RATE);
        EXPECT_GE(tones[i].ms(SOUND_RATE), ms[i] - 0.05) << describe(tones, SOUND_RATE);
        EXPECT_LE(tones[i].ms(SOUND_RATE), ms[i] + 1.5) << describe(tones, SOUND_RATE);
    }
    EXPECT_EQ(tones[1].start, tones[0].start + tones[0].samples);
    EXPECT_EQ(tones[2].start, tones[1].start + tones[1].samples);
}

TEST_F(WindowTest, ATapOnInstallThatIsPressedAndReleasedAtOnceInstalls) {
    std::map<std::string, Image> want = headless_pictures(STEPS);
    ASSERT_EQ(want.size(), 3u);
    WindowRun w;
    start(w, {"--mute"});
    expect_screen(w, want["title"], true, 15, "the title screen");
    w.key("Return");
    expect_screen(w, want["dialog"], false, 15, "the dialog after its search");
    w.tap(INSTALL_X, INSTALL_Y);
    expect_screen(w, want["result"], true, 30, "the result screen after the tap", INSTALL_X,
                  INSTALL_Y);
    w.key("Return");
    EXPECT_EQ(w.wait_exit(10), 0) << w.err();
    EXPECT_EQ(identical_files(), 10);
}

// A stay at the title screen long enough for more than 65,536 requests to
// the X server (its stars make many a frame): the 16-bit sequence numbers
// wrap, key events still arrive, and no request was refused.
TEST_F(WindowTest, ALongStayAtTheTitleScreenLeavesTheConnectionInOrder) {
    std::map<std::string, Image> want = headless_pictures(STEPS);
    ASSERT_EQ(want.size(), 3u);
    WindowRun w;
    start(w, {"--mute"});
    expect_screen(w, want["title"], true, 15, "the title screen");
    sleep(20);
    w.key("Return");
    expect_screen(w, want["dialog"], false, 15, "the dialog after its search");
    w.close_window();
    EXPECT_EQ(w.wait_exit(10), 5) << w.err();
    for (const char* word : {"Xlib", "sequence", "refused"})
        EXPECT_EQ(w.err().find(word), std::string::npos) << w.err();
}

TEST_F(WindowTest, TypedKeysReachThePathEditorAsTheBiosGivesThem) {
    // Lower case comes out upper case, Backspace (8) and Ctrl+Backspace (127)
    // each take a character back, the extended Left key is ignored.
    std::map<std::string, Image> want = headless_pictures(
        "wait 30\nsnap title.png\nkey Enter\nwait 60\nsnap dialog.png\n"
        "key p\nwait 10\ntype Games\\wreckxy\nwait 30\n"
        "key Backspace\nwait 3\nkey Ctrl+Backspace\nwait 3\nkey Left\nwait 3\nkey Enter\n"
        "wait 60\nsnap edited.png\n");
    ASSERT_EQ(want.size(), 3u);
    WindowRun w;
    start(w);
    expect_screen(w, want["title"], true, 15, "the title screen");
    w.key("Return");
    expect_screen(w, want["dialog"], false, 15, "the dialog after its search");
    w.key("p");
    w.key("G a m e s backslash w r e c k x y");
    w.key("BackSpace");
    w.key("ctrl+BackSpace");
    w.key("Left");
    w.key("Return");
    expect_screen(w, want["edited"], false, 15, "the dialog with the typed path");
    w.close_window();
    EXPECT_EQ(w.wait_exit(10), 5) << w.err();
}
