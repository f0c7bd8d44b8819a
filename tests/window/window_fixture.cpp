/*
 * Runs the launcher headless for reference pictures, starts it in a window on a separate copy of
 * the drive, and compares screenshots with those pictures until they match or time runs out. A
 * test gets its pictures first, then starts the window and moves it from screen to screen with
 * keys, each followed by a comparison. Recorded sound and installed files can be read back
 * afterwards.
 */
#include "window_fixture.h"

#include <filesystem>

#include "run_launcher.h"

namespace fs = std::filesystem;

namespace winfix {

void WindowTest::SetUp() {
    std::string missing = missing_tools();
    // The skip returns from here, so the base set-up does not run either.
    if (!missing.empty()) GTEST_SKIP() << "the window tests need " << missing;
    DemoTest::SetUp();
}

std::map<std::string, Image> WindowTest::headless_pictures(const std::string& script) {
    static int runs = 0;
    // The counter gives each call a fresh directory, even several calls in one test.
    std::string root = ref_ / ("run" + std::to_string(++runs));
    fs::copy(support::demo_dir(), root, fs::copy_options::recursive);
    LauncherResult r = run_launcher({"--drive", "C=" + root + "/C"}, script, root);
    std::map<std::string, Image> pictures;
    size_t at = 0;
    while ((at = script.find("snap ", at)) != std::string::npos) {
        at += 5;
        std::string file = script.substr(at, script.find('\n', at) - at);
        // Drops ".png", so "snap title.png" is stored under "title".
        std::string name = file.substr(0, file.size() - 4);
        std::string error;
        // The entry is created even when loading fails, so the map's size counts distinct snap
        // names, not pictures loaded.
        if (!pictures[name].load_png(root + "/" + file, &error))
            ADD_FAILURE() << "the headless run made no " << file << ": " << error << "\n" << r.err;
    }
    return pictures;
}

// The defaults below go in by emplace, which keeps an entry the caller already passed:
// SDL_AUDIODRIVER set to another driver wins over "disk".
void WindowTest::start(WindowRun& w, const std::vector<std::string>& extra,
                       std::map<std::string, std::string> env) {
    std::vector<std::string> args = {"--drive", "C=" + root() + "/C", "--scale", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    // The user's folders, the pictures folder among them, are the test's own.
    env.emplace("HOME", tmp / "home");
    env.emplace("XDG_CONFIG_HOME", tmp / "config");
    env.emplace("SDL_AUDIODRIVER", "disk");
    env.emplace("SDL_DISKAUDIOFILE", sound_file());
    // Leaks inside the X and SDL libraries are theirs, not ours.
    env.emplace("LSAN_OPTIONS", "suppressions=" TEST_SOURCE_DIR "/window/lsan.supp");
    std::string error;
    // A failed assertion leaves only this function; the caller carries on unless it checks.
    ASSERT_TRUE(w.start(args, root(), env, &error)) << error;
    w.move(REST_X, REST_Y);
}

void WindowTest::start_at_the_dialog(WindowRun& w, std::map<std::string, Image>& want,
                                     const std::vector<std::string>& extra) {
    start(w, extra);
    expect_screen(w, want["title"], true, 15, "the title screen");
    w.key("Return");
    expect_screen(w, want["dialog"], false, 15, "the dialog after its search");
}

std::vector<int16_t> WindowTest::sound() const {
    std::string bytes = read_host_file(sound_file());
    std::vector<int16_t> s(bytes.size() / 2);
    // Low byte first: 0x00 0x80 becomes -32768. The uint8_t casts prevent sign extension, and an
    // odd last byte is dropped.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1])) << 8);
    return s;
}

void WindowTest::expect_screen(WindowRun& w, const Image& want, bool starless, double seconds,
                               const char* what, int px, int py) {
    Image last;
    std::vector<Rect> skip = {pointer_area(px, py)};
    if (w.wait_for(want, skip, starless, seconds, &last)) return;
    std::string saved = std::string(P_tmpdir) + "/3dfxwrec-window-" + what + ".png";
    std::string error;
    if (last.w > 0) last.save_png(saved, &error);
    ADD_FAILURE() << "the window did not show " << what << " within " << seconds
                  << " s: " << differing_pixels(want, last, skip, starless) << " pixels differ ("
                  << last.w << "x" << last.h << ", last screenshot in " << saved
                  << "); standard error: " << w.err();
}

int WindowTest::only_whole_payload_files() {
    int whole = 0;
    for (int i = 0; i < 10; ++i) whole += !installed(i).empty() && installed(i) == payload(i);
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(game()))
        if (e.is_regular_file()) ++files;
    // A cut-off or foreign file raises only the file count: ten files with one cut short give 10
    // against 9.
    EXPECT_EQ(files, whole) << "a file in the game directory is not a whole payload file";
    return whole;
}

}  // namespace winfix
