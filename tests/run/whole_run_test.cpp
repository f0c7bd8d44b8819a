// Whole runs of build/3dfxwrec, headless, on a fresh copy of the demo drive:
// title screen, dialog, copy and result screen, by keyboard and by mouse.
#include <gtest/gtest.h>

#include <filesystem>

#include "ega.h"
#include "ega_adapter.h"
#include "gui.h"
#include "install.h"
#include "pc.h"
#include "run_fixture.h"

using support::DemoTest;
using support::Page;

namespace fs = std::filesystem;

namespace {

// Scripts are timed in frames of 1/70 s. The title screen waits from the
// start; the dialog has searched and waits by 30 frames after the title
// ends; the copy takes about 240 frames.
const std::string TITLE_BY_KEY = "wait 30\nkey Enter\nwait 30\n";
// The dialog pauses 200 ms before its search, from about frame 31 on: what
// arrives then waits for its first pass, so that a key and a held button
// meet in one pass.
const std::string INTO_THE_SEARCH = "wait 30\nkey Enter\nwait 5\n";
const std::string COPY = "wait 350\n";

const char* LOCATED = DIALOG_LOCATED;
const char* NOTFOUND = DIALOG_NOT_FOUND;

using support::Box;
using support::DRIVE_BOX;
using support::PATH_BOX;
using support::STATUS_BOX;

class WholeRun : public DemoTest {
protected:
    // What the dialog's boxes should show, drawn on page 1.
    Page boxes(const char* status, const std::string& drive, const std::string& path) {
        scratch(9);
        infobox(STATUS_BOX.x1, STATUS_BOX.y1, STATUS_BOX.x2, STATUS_BOX.y2, status);
        infobox(DRIVE_BOX.x1, DRIVE_BOX.y1, DRIVE_BOX.x2, DRIVE_BOX.y2, drive.c_str());
        infobox(PATH_BOX.x1, PATH_BOX.y1, PATH_BOX.x2, PATH_BOX.y2, path.c_str());
        back();
        return page(1);
    }
    static bool same(const Page& a, const Page& b, const Box& box) {
        return differences(a, b, box.x1, box.y1, box.x2, box.y2).empty();
    }

    // The result screen's text for code t (drawn on page 1), compared with a
    // snapshot below the title (stars ignored).
    bool result_screen_says(const Page& shot, int16_t t) {
        support::draw_expected_result_text(t);
        Page want = page(1);
        if (shot.size() != want.size()) return false;
        for (int y = 50; y < 260; ++y)
            for (int x = 0; x < 640; ++x) {
                uint8_t a = shot[y * 640 + x];
                if (a == 7 || a == 8 || a == 15) a = 0;  // stars
                if (a != want[y * 640 + x]) return false;
            }
        return true;
    }
    void expect_clean_end(const LauncherResult& r) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "");
    }
    void remove_game() { fs::remove_all(game()); }
};

TEST_F(WholeRun, KeyboardOnlyInstallWritesTheTenFiles) {
    LauncherResult r = launch(TITLE_BY_KEY + "key Enter\n" + COPY + "snap result.png\nkey Enter\n");
    expect_clean_end(r);
    EXPECT_EQ(identical_files(), 10);
    EXPECT_TRUE(result_screen_says(snap("result.png"), RESULT_OK));
}

TEST_F(WholeRun, TheVideoModeFromBeforeTheStartIsBackAtTheEnd) {
    ASSERT_EQ(host::ega().mode(), 0x10);  // the fixture's own screen set-up
    host::machine_reset();
    ASSERT_EQ(host::ega().mode(), 0x03);
    EXPECT_EQ(run_here(TITLE_BY_KEY + "key Esc\nwait 30\nkey Enter\n"), 0);
    EXPECT_EQ(host::ega().mode(), 0x03);
}

TEST_F(WholeRun, MouseOnlyInstall) {
    LauncherResult r = launch(
        "mouse 300 200\nwait 30\ndown left\nwait 2\nup left\nwait 30\n"
        "mouse 90 300\nwait 2\ndown left\nwait 2\nup left\n" +
        COPY + "snap result.png\ndown left\nwait 2\nup left\n");
    expect_clean_end(r);
    EXPECT_EQ(identical_files(), 10);
    EXPECT_TRUE(result_screen_says(snap("result.png"), RESULT_OK));
}

TEST_F(WholeRun, AClickOnAButtonsEdgeDoesNothing) {
    // The Install button's top edge, then its left edge: nothing; Esc exits.
    LauncherResult r = launch(TITLE_BY_KEY +
                              "mouse 90 280\ndown left\nwait 2\nup left\nwait 10\n"
                              "mouse 40 300\ndown left\nwait 2\nup left\nwait 10\n"
                              "key Esc\nwait 30\nsnap result.png\nkey Enter\n");
    expect_clean_end(r);
    EXPECT_EQ(identical_files(), 0);
    EXPECT_TRUE(result_screen_says(snap("result.png"), RESULT_USER_ABORT));
}

TEST_F(WholeRun, NotFoundShowsDriveFAndTheLastDefaultAndEnterStillInstalls) {
    remove_game();
    LauncherResult r = launch(TITLE_BY_KEY +
                              "snap dialog.png\nkey Enter\nwait 30\nsnap result.png\n"
                              "key Enter\n");
    expect_clean_end(r);
    Page want = boxes(NOTFOUND, "Drive: F", "Path: progra~1\\quorva~1\\wrecko~1");
    Page shot = snap("dialog.png");
    EXPECT_TRUE(same(shot, want, STATUS_BOX));
    EXPECT_TRUE(same(shot, want, DRIVE_BOX));
    EXPECT_TRUE(same(shot, want, PATH_BOX));
    EXPECT_TRUE(result_screen_says(snap("result.png"), RESULT_CREATE_ERROR));
}

TEST_F(WholeRun, FoundShowsTheDemoGameOnC) {
    LauncherResult r = launch(TITLE_BY_KEY + "snap dialog.png\nkey Esc\nwait 30\nkey Enter\n");
    expect_clean_end(r);
    Page want = boxes(LOCATED, "Drive: C", "Path: games\\wreck");
    Page shot = snap("dialog.png");
    EXPECT_TRUE(same(shot, want, STATUS_BOX));
    EXPECT_TRUE(same(shot, want, DRIVE_BOX));
    EXPECT_TRUE(same(shot, want, PATH_BOX));
}

// ---------------------------------------------------------------- keys as scan codes

TEST_F(WholeRun, PageUpInstallsLikeI) {
    LauncherResult r = launch(TITLE_BY_KEY + "key PgUp\n" + COPY + "key Enter\n");
    expect_clean_end(r);
    EXPECT_EQ(identical_files(), 10);
}

TEST_F(WholeRun, DownArrowOpensThePathEditor) {
    // In the editor the letters form a path; in the dialog the e of "nothere"
    // would have meant Exit.
    LauncherResult r =
        launch(TITLE_BY_KEY + "key Down\nwait 20\n" + support::keys(support::chars("nothere"), 2) +
               "key Enter\nwait 10\nsnap dialog.png\nkey Enter\nwait 30\n"
               "snap result.png\nkey Enter\n");
    expect_clean_end(r);
    Page want = boxes(NOTFOUND, "Drive: C", "Path: NOTHERE");
    EXPECT_TRUE(same(snap("dialog.png"), want, PATH_BOX));
    EXPECT_TRUE(result_screen_says(snap("result.png"), RESULT_CREATE_ERROR));
    EXPECT_EQ(identical_files(), 0);
}

TEST_F(WholeRun, F10OpensTheDriveEditor) {
    LauncherResult r = launch(TITLE_BY_KEY +
                              "key F10\nwait 20\nkey z\nwait 10\nsnap dialog.png\n"
                              "key Enter\nwait 30\nsnap result.png\nkey Enter\n");
    expect_clean_end(r);
    Page want = boxes(NOTFOUND, "Drive: Z", "Path: games\\wreck");
    EXPECT_TRUE(same(snap("dialog.png"), want, DRIVE_BOX));
    EXPECT_TRUE(same(snap("dialog.png"), want, STATUS_BOX));
    EXPECT_TRUE(result_screen_says(snap("result.png"), RESULT_CREATE_ERROR));
}

// ---------------------------------------------------------------- keys during the search

TEST_F(WholeRun, EnterTypedDuringTheSearchInstallsInTheFirstPass) {
    // The dialog starts right after the title's key and pauses 200 ms
    // before its search: these keys arrive then. If they were lost, the
    // last Enter would start the copy and the run would not end in time.
    LauncherResult r =
        launch("wait 30\nkey Enter\nwait 3\nkey d\nkey Enter\n" + COPY + "key Enter\n");
    expect_clean_end(r);
    EXPECT_EQ(identical_files(), 10);
}

// ---------------------------------------------------------------- several actions in one pass

TEST_F(WholeRun, ClickOnDriveWithKeyPRunsBothEditors) {
    LauncherResult r = launch(INTO_THE_SEARCH +
                              "mouse 100 110\nkey p\ndown left\nwait 30\nup left\n"
                              "wait 5\nkey z\nwait 20\n" +
                              support::keys(support::chars("abc"), 2) +
                              "key Enter\nwait 10\nsnap dialog.png\nkey Esc\nwait 30\nkey Enter\n");
    expect_clean_end(r);
    Page want = boxes(NOTFOUND, "Drive: Z", "Path: ABC");
    Page shot = snap("dialog.png");
    EXPECT_TRUE(same(shot, want, DRIVE_BOX));
    EXPECT_TRUE(same(shot, want, PATH_BOX));
    EXPECT_TRUE(same(shot, want, STATUS_BOX));
}

TEST_F(WholeRun, ClickOnExitWithKeyDRunsTheDriveEditorThenEnds) {
    LauncherResult r = launch(INTO_THE_SEARCH +
                              "mouse 550 300\nkey d\ndown left\nwait 30\nup left\n"
                              "wait 5\nsnap editor.png\nkey q\nwait 30\n"
                              "snap result.png\nkey Enter\n");
    expect_clean_end(r);
    // The drive editor was open: its prompt in the drive box (the cursor
    // cell right of it aside).
    Page want = boxes(LOCATED, DIALOG_DRIVE_PROMPT, "");
    Page shot = snap("editor.png");
    EXPECT_TRUE(differences(shot, want, 260, 100, 507, 120).empty());
    EXPECT_TRUE(result_screen_says(snap("result.png"), RESULT_USER_ABORT));
    EXPECT_EQ(identical_files(), 0);
}

struct EnterWithClick {
    const char* button;
    int x, y;
};

class EnterAndClick : public WholeRun, public ::testing::WithParamInterface<EnterWithClick> {};

TEST_P(EnterAndClick, InstallRunsAlone) {
    const EnterWithClick& c = GetParam();
    LauncherResult r = launch(INTO_THE_SEARCH + "mouse " + std::to_string(c.x) + " " +
                              std::to_string(c.y) + "\nkey Enter\ndown left\nwait 30\nup left\n" +
                              COPY + "snap result.png\nkey Enter\n");
    expect_clean_end(r);
    EXPECT_EQ(identical_files(), 10);
    EXPECT_TRUE(result_screen_says(snap("result.png"), RESULT_OK));
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, EnterAndClick,
    ::testing::Values(EnterWithClick{"Install", 90, 300}, EnterWithClick{"Exit", 550, 300},
                      EnterWithClick{"Drive", 100, 110}, EnterWithClick{"Path", 100, 160}),
    [](const ::testing::TestParamInfo<EnterWithClick>& i) { return std::string(i.param.button); });

// ---------------------------------------------------------------- no mouse driver

TEST_F(WholeRun, WithoutAMouseEveryScreenWorksFromTheKeyboardAndClicksDoNothing) {
    // A click on the title, on Install and on the result screen; each screen
    // goes on only with its key.
    LauncherResult r = launch(
        "mouse 300 200\nwait 20\ndown left\nwait 2\nup left\nwait 20\n"
        "snap title.png\nkey Enter\nwait 30\n"
        "mouse 90 300\ndown left\nwait 2\nup left\nwait 20\nsnap dialog.png\n"
        "key i\n" +
            COPY + "down left\nwait 2\nup left\nwait 20\nsnap result.png\nkey Enter\n",
        {"--no-mouse"});
    expect_clean_end(r);
    EXPECT_EQ(identical_files(), 10);
    Page title = snap("title.png");
    ASSERT_FALSE(title.empty());
    int blue = 0;
    for (int y = 340; y < 348; ++y)
        for (int x = 220; x < 420; ++x) blue += title[y * 640 + x] == 1;
    EXPECT_GT(blue, 0) << "still the title screen with its prompt";
    Page want = boxes(LOCATED, "Drive: C", "Path: games\\wreck");
    EXPECT_TRUE(same(snap("dialog.png"), want, STATUS_BOX)) << "not installing after the click";
    EXPECT_TRUE(result_screen_says(snap("result.png"), RESULT_OK));
}

}  // namespace
