// Helpers for the tests of the screens, widgets, editors and the star field
// (in-process, on the model PC), and for whole runs of the launcher on a copy
// of the demo drive.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "run_launcher.h"
#include "scratch_dir.h"
#include "screen_layout.h"

namespace support {

constexpr int W = 640;
constexpr int H = 350;

// A page of colour indices, 640 x 350, row by row.
using Page = std::vector<uint8_t>;

// A box's corners, both included, and the dialog's boxes (screen_layout.h).
struct Box {
    int x1, y1, x2, y2;
};
constexpr Box DRIVE_BOX = {DIALOG_DRIVE_BOX};
constexpr Box PATH_BOX = {DIALOG_PATH_BOX};
constexpr Box STATUS_BOX = {DIALOG_STATUS_BOX};

// The model PC as the program's main leaves it just before the title screen:
// mode 10h, the drawing state, the mouse driver reset, its range and speed set,
// the pointer shown at the centre. No drives are mapped.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Plays `script` (the launcher's script language) from virtual time 0;
    // 2 s after its end the model stops the run.
    void play(const std::string& script);
    // Runs f; if the model stopped it (the script was used up while it still
    // waited), the test fails and the result is false.
    bool run(const std::function<void()>& f);

    // Colour of pixel (x, y) of page 0 or 1.
    uint8_t px(int x, int y, int page = 0) const;
    Page page(int n = 0) const;
    // Number of pixels of colour c in the rectangle (both corners included).
    int count(int x1, int y1, int x2, int y2, uint8_t c, int page = 0) const;
    // Clears page 1 to colour c and makes it the drawing page, for drawing
    // what a test expects; back() returns drawing to page 0.
    void scratch(uint8_t c);
    void back();
    // Points of the rectangle where page 0 and page 1 differ; `ignore` lists
    // colours of page 0 that count as background (0 is then compared as equal
    // to them), e.g. the star colours.
    std::vector<std::pair<int, int>> differences(int x1, int y1, int x2, int y2,
                                                 const std::vector<uint8_t>& ignore = {}) const;

    // A snapshot file that the script took, as colour indices of the default
    // palette (empty when it cannot be read).
    static Page load_snap(const std::string& png);
    // Points of the rectangle where two pages differ.
    static std::vector<std::pair<int, int>> differences(const Page& a, const Page& b, int x1,
                                                        int y1, int x2, int y2);
    // Maps drive `letter` onto folder `dir` (created) and makes a complete
    // game directory at `game` below it ('/' between components), unless
    // `game` is empty.
    void drive_with_game(char letter, const std::string& dir, const std::string& game);
};

// The result screen as it should show below its title for result code t (0:
// completed; 1 to 5: aborted, with that code's message): the lines that
// screen_layout.h names, in their colours on black, each centred within the
// 80 columns. Drawn on page 1; drawing goes back to page 0. (The words
// themselves are held to the reference pictures of tests/snapshots.)
void draw_expected_result_text(int t);

// A script line list from keys: each name becomes "key NAME" followed by a
// wait of `frames` frames.
std::string keys(const std::vector<std::string>& names, int frames = 3);
// Key names for every character of `s` ('\' and the letters as they are,
// ' ' as Space).
std::vector<std::string> chars(const std::string& s);

// The demo drive that the build lays out (build/demo): the installer in its
// root and the game under C/Games/Wreck.
std::string demo_dir();

// Derives from ScreenTest so that a test can draw what it expects with the
// program's own library on page 1 of the in-process model and compare.
class DemoTest : public ScreenTest {
protected:
    void SetUp() override;  // copies the demo drive into `tmp`

    // The copy's folders: `root` is what C: maps onto; the installer lies in it.
    std::string root() const { return tmp / "demo"; }
    std::string game() const { return root() + "/C/Games/Wreck"; }

    // Puts the installer without the demo mark in root(), for a run that
    // installs over older files (the launcher never lets the demo do that).
    void use_unmarked_installer();

    // A whole headless run of the launcher from root() with drive C: on
    // root()/C and the script.
    LauncherResult launch(const std::string& script, const std::vector<std::string>& extra = {});
    // The same run inside this process, on the model PC that the test can
    // look at afterwards (the video mode, the mouse driver): returns the
    // program's exit code, or the code of the model's end of the run.
    int run_here(const std::string& script);
    // A snapshot that a run took, by its file name in root().
    Page snap(const std::string& name) const { return load_snap(root() + "/" + name); }

    // The payload bytes of file i (0..9) as the installer holds them, and the
    // bytes of that file in the game directory ("" when it is missing).
    std::string payload(int i) const;
    std::string installed(int i) const;
    // How many of the ten payload files lie in the game directory with
    // exactly their payload bytes.
    int identical_files() const;

    // Every regular file below the game directory, by its path relative to it.
    std::set<std::string> game_files() const;
    // What a run left behind below the game directory: each file that is
    // neither in `before` nor one of the ten payload files, whole, under its
    // own name, with its size. Empty after a clean end, whatever the names of
    // the installer's temporary files.
    std::map<std::string, size_t> leftovers(const std::set<std::string>& before) const;

    ScratchDir tmp;
};

// Compares two PNG files pixel for pixel; "" when equal, else what differs.
std::string compare_png(const std::string& a, const std::string& b);

}  // namespace support
