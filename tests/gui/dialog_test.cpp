// The installer dialog in-process: its boxes after the search and after
// each edit, what each edit redraws, the Exit keys, and the pointer held
// still while the left button is down.
#include <gtest/gtest.h>
#include <string.h>

#include "ega.h"
#include "gui.h"
#include "install.h"
#include "machine_time.h"
#include "pc.h"
#include "screen_layout.h"
#include "script.h"
#include "run_fixture.h"

using support::Page;
using support::ScreenTest;

namespace {

const char* LOCATED = DIALOG_LOCATED;
const char* NOTFOUND = DIALOG_NOT_FOUND;
// The backslashes are doubled only for C++. In memory the path is three 8.3 names joined by single
// backslashes, and it is what stays in path when the search finds nothing.
const char* LAST_DEFAULT = "progra~1\\quorva~1\\wrecko~1";

using support::Box;
using support::DRIVE_BOX;
using support::PATH_BOX;
using support::STATUS_BOX;

class Dialog : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // This text and the '?' in drive match no result that a test expects, so a value that
        // compares equal was written by the dialog.
        strcpy(path, "Undefined");
    }

    // Runs the dialog to its end with the script; the dialog has drawn itself
    // and searched by frame 25.
    int16_t dialog(const std::string& script) {
        play(script);
        // No test expects -100, so a dialog that never returned also fails the caller's comparison
        // with 5. The check on run has to be an EXPECT, because ASSERT cannot be used in a
        // function that returns a value.
        int16_t r = -100;
        EXPECT_TRUE(run([&] { r = user_interface(&drive, path); }));
        return r;
    }
    std::string snap(const char* name) const { return tmp / name; }

    // The three boxes as they should look, drawn on page 1.
    Page expected_boxes(const char* status, const std::string& drive_text,
                        const std::string& path_text) {
        // The drawing up to back() goes through the same infobox as the dialog's own but lands on
        // page 1, so these comparisons cover text, place and status, not how infobox paints. The
        // widget tests do that.
        scratch(9);
        infobox(STATUS_BOX.x1, STATUS_BOX.y1, STATUS_BOX.x2, STATUS_BOX.y2, status);
        infobox(DRIVE_BOX.x1, DRIVE_BOX.y1, DRIVE_BOX.x2, DRIVE_BOX.y2, drive_text.c_str());
        infobox(PATH_BOX.x1, PATH_BOX.y1, PATH_BOX.x2, PATH_BOX.y2, path_text.c_str());
        back();
        return page(1);
    }
    static bool same_box(const Page& a, const Page& b, const Box& box) {
        return differences(a, b, box.x1, box.y1, box.x2, box.y2).empty();
    }
    // Points outside the given boxes where two snapshots differ.
    static int changes_outside(const Page& a, const Page& b, std::vector<Box> boxes) {
        // A point is counted once however many boxes are given. With DRIVE_BOX alone, (260, 100)
        // is inside and (259, 100) counts as a change.
        int n = 0;
        for (auto [x, y] : differences(a, b, 0, 0, 639, 349)) {
            bool inside = false;
            for (const Box& bx : boxes)
                inside |= x >= bx.x1 && x <= bx.x2 && y >= bx.y1 && y <= bx.y2;
            n += !inside;
        }
        return n;
    }
    // The folder is made with a slash, as the host wants it, while the dialog reports the same
    // folder as games\wreck.
    void game_on_d() { drive_with_game('D', tmp / "D", "games/wreck"); }

    char drive = '?';
    char path[128];
    ScratchDir tmp;
};

class ExitKeys : public Dialog, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExitKeys, EndTheDialogWithCode5) {
    EXPECT_EQ(dialog(std::string("wait 30\nkey ") + GetParam() + "\n"), RESULT_USER_ABORT);
    EXPECT_EQ(drive, 'F');
    EXPECT_STREQ(path, LAST_DEFAULT);
}

INSTANTIATE_TEST_SUITE_P(Keys, ExitKeys, ::testing::Values("Esc", "e", "E", "x", "X"));

TEST_F(Dialog, NothingFoundShowsDriveFAndTheLastDefaultPath) {
    EXPECT_EQ(dialog("wait 25\nsnap " + snap("a.png") + "\nwait 5\nkey Esc\n"), RESULT_USER_ABORT);
    Page want = expected_boxes(NOTFOUND, "Drive: F", std::string("Path: ") + LAST_DEFAULT);
    Page got = load_snap(snap("a.png"));
    EXPECT_TRUE(same_box(got, want, STATUS_BOX));
    EXPECT_TRUE(same_box(got, want, DRIVE_BOX));
    EXPECT_TRUE(same_box(got, want, PATH_BOX));
}

TEST_F(Dialog, FoundShowsTheMatch) {
    game_on_d();
    EXPECT_EQ(dialog("wait 25\nsnap " + snap("a.png") + "\nwait 5\nkey x\n"), RESULT_USER_ABORT);
    EXPECT_EQ(drive, 'D');
    EXPECT_STREQ(path, "games\\wreck");
    Page want = expected_boxes(LOCATED, "Drive: D", "Path: games\\wreck");
    Page got = load_snap(snap("a.png"));
    EXPECT_TRUE(same_box(got, want, STATUS_BOX));
    EXPECT_TRUE(same_box(got, want, DRIVE_BOX));
    EXPECT_TRUE(same_box(got, want, PATH_BOX));
}

TEST_F(Dialog, EscInTheDriveEditorPicksCAndTestsAgain_OnlyDriveAndStatusRedrawn) {
    game_on_d();
    // The first Esc goes to the drive editor and only ends that; the second one ends the dialog.
    // The 20 frames after d matter because the drive editor throws away keys that arrive before it
    // starts.
    EXPECT_EQ(dialog("wait 30\nsnap " + snap("a.png") +
                     "\nkey d\nwait 20\nkey Esc\nwait 10\nsnap " + snap("b.png") + "\nkey Esc\n"),
              5);
    EXPECT_EQ(drive, 'C');
    Page a = load_snap(snap("a.png")), b = load_snap(snap("b.png"));
    // The path found on D is kept although C has no such folder, so only the status and the letter
    // change.
    Page want = expected_boxes(NOTFOUND, "Drive: C", "Path: games\\wreck");
    EXPECT_TRUE(same_box(b, want, STATUS_BOX));
    EXPECT_TRUE(same_box(b, want, DRIVE_BOX));
    EXPECT_TRUE(same_box(b, a, PATH_BOX));
    // This also covers the buttons: whatever pressing Drive changed on the screen must be back as
    // it was by the second snapshot.
    EXPECT_EQ(changes_outside(a, b, {DRIVE_BOX, STATUS_BOX}), 0);
}

TEST_F(Dialog, DriveEditorLetterIsTestedWithTheCurrentPath) {
    game_on_d();
    // The keys d and e open the editor and choose E; the next d opens it again and the last d is
    // the letter. Coming back to D finds the game only if the path survived the failed test on E.
    EXPECT_EQ(
        dialog("wait 30\nkey d\nwait 20\nkey e\nwait 10\nkey d\nwait 20\nkey d\nwait 10\nsnap " +
               snap("b.png") + "\nkey Esc\n"),
        5);
    EXPECT_EQ(drive, 'D');
    Page want = expected_boxes(LOCATED, "Drive: D", "Path: games\\wreck");
    Page b = load_snap(snap("b.png"));
    EXPECT_TRUE(same_box(b, want, STATUS_BOX));
    EXPECT_TRUE(same_box(b, want, DRIVE_BOX));
}

TEST_F(Dialog, PathEditRedrawsOnlyPathAndStatus) {
    game_on_d();
    EXPECT_EQ(dialog("wait 30\nsnap " + snap("a.png") + "\nkey p\nwait 20\n" +
                     support::keys(support::chars("other"), 2) + "key Enter\nwait 10\nsnap " +
                     snap("b.png") + "\nkey Esc\n"),
              5);
    // The keys were typed in lower case. The editor stores capitals, and the box shows the stored
    // form.
    EXPECT_STREQ(path, "OTHER");
    Page a = load_snap(snap("a.png")), b = load_snap(snap("b.png"));
    Page want = expected_boxes(NOTFOUND, "Drive: D", "Path: OTHER");
    EXPECT_TRUE(same_box(b, want, STATUS_BOX));
    EXPECT_TRUE(same_box(b, want, PATH_BOX));
    EXPECT_TRUE(same_box(b, a, DRIVE_BOX));
    EXPECT_EQ(changes_outside(a, b, {PATH_BOX, STATUS_BOX}), 0);
}

TEST_F(Dialog, EscInThePathEditorKeepsTheOldPathAndShowsIt) {
    game_on_d();
    // The capital P opens the editor as p does. The typed abc must vanish from the box as well as
    // from the result, hence the check of both the string and the picture.
    EXPECT_EQ(dialog("wait 30\nkey P\nwait 20\n" + support::keys(support::chars("abc"), 2) +
                     "key Esc\nwait 10\nsnap " + snap("b.png") + "\nkey Esc\n"),
              5);
    EXPECT_STREQ(path, "games\\wreck");
    Page want = expected_boxes(LOCATED, "Drive: D", "Path: games\\wreck");
    Page b = load_snap(snap("b.png"));
    EXPECT_TRUE(same_box(b, want, STATUS_BOX));
    EXPECT_TRUE(same_box(b, want, PATH_BOX));
}

TEST_F(Dialog, EnterAloneInThePathEditorMakesThePathEmpty) {
    game_on_d();
    EXPECT_EQ(dialog("wait 30\nkey p\nwait 20\nkey Enter\nwait 10\nsnap " + snap("b.png") +
                     "\nkey Esc\n"),
              5);
    // Enter accepts the empty buffer, whereas Esc would have kept games\wreck.
    EXPECT_STREQ(path, "");
    // The space after the colon counts, since infobox centres by length: six characters of 8
    // pixels start at 260 + 170 - 24 = 406, five would start at 410.
    Page want = expected_boxes(NOTFOUND, "Drive: D", "Path: ");
    Page b = load_snap(snap("b.png"));
    EXPECT_TRUE(same_box(b, want, STATUS_BOX));
    EXPECT_TRUE(same_box(b, want, PATH_BOX));
}

TEST_F(Dialog, HoldingTheLeftButtonOnDriveReopensTheEditorAndPinsThePointer) {
    // Three letters while the button stays down: three editor runs.
    EXPECT_EQ(dialog("mouse 100 110\nwait 30\ndown left\nwait 20\nkey e\nwait 10\nmouse 300 300\n"
                     "wait 10\nkey f\nwait 10\nup left\nwait 10\nkey g\nwait 10\nkey Esc\n"),
              5);
    // The button is still down after e and after f, so each of them is followed by a new editor.
    // The one opened after f is still waiting when the button goes up, and g is its letter.
    EXPECT_EQ(drive, 'G');
    host::MouseState m = host::mouse_state();
    // The script moved the mouse to 300, 300 during the hold. The pointer neither followed then
    // nor jumped there after the release.
    EXPECT_EQ(m.x, 100);
    EXPECT_EQ(m.y, 110);
    // Released: the whole range is back.
    EXPECT_EQ(m.xmin, 1);
    EXPECT_EQ(m.ymin, 1);
    EXPECT_EQ(m.xmax, 636);
    EXPECT_EQ(m.ymax, 346);
}

TEST_F(Dialog, ExitWaitsUntilNoButtonIsDown) {
    // The right button is held when Esc arrives; the dialog ends only once
    // it is released.
    play("wait 30\ndown right\nwait 2\nkey Esc\nwait 40\nup right\n");
    int16_t r = 0;
    ASSERT_TRUE(run([&] { r = user_interface(&drive, path); }));
    EXPECT_EQ(r, RESULT_USER_ABORT);
    EXPECT_EQ(host::mouse_state().buttons, 0);
}

TEST_F(Dialog, AClickOnAButtonsEdgeDoesNothing) {
    // On the Exit button's left edge, then inside it.
    EXPECT_EQ(dialog("mouse 500 300\nwait 30\ndown left\nwait 5\nup left\nwait 10\n"
                     "mouse 501 300\nwait 5\ndown left\nwait 5\nup left\n"),
              5);
    // The second press comes at frame 30 + 5 + 10 + 5 = 50. An earlier end would mean that the
    // click on the edge at x = 500 had counted.
    EXPECT_GE(host::now_us(), host::script_frames_to_us(50));
}

}  // namespace
