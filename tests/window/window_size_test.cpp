// The picture follows the window's size: full screen by Alt+Enter on an X
// server with no window manager, and back; and a resize by another client,
// after which the driver's arrow is under the host pointer at once.
#include <gtest/gtest.h>

#include "window_fixture.h"

using namespace winfix;

namespace {

const std::string TO_THE_DIALOG = "wait 30\nsnap title.png\nkey Enter\nwait 60\nsnap dialog.png\n";

// `a` with each pixel made k x k.
Image enlarged(const Image& a, int k) {
    Image b;
    b.w = a.w * k;
    b.h = a.h * k;
    b.rgb.resize(size_t(b.w) * b.h);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) b.rgb[size_t(y) * b.w + x] = a.at(x / k, y / k);
    return b;
}

}  // namespace

// Each test has an X server of its own, no window manager on it.
class WindowSize : public WindowTest {
protected:
    // The window at scale 1 on the dialog, on a screen of `screen`, the host
    // pointer at rest over it.
    void open_at_the_dialog(WindowRun& w, const std::string& screen) {
        std::string error;
        display_ = x_.start(&error, screen);
        ASSERT_FALSE(display_.empty()) << error;
        want_ = headless_pictures(TO_THE_DIALOG);
        ASSERT_EQ(want_.size(), 2u);
        w.use_display(display_);
        start_at_the_dialog(w, want_, {"--mute"});
    }

    // Waits for the dialog at twice its size, the arrow's tip at window (x, y).
    void expect_doubled_dialog(WindowRun& w, int x, int y, const char* what) {
        Image want = enlarged(want_["dialog"], 2), last;
        std::vector<Rect> arrow = {pointer_area(x, y, 2)};
        EXPECT_TRUE(w.wait_for(want, arrow, false, 10, &last))
            << what << ": " << differing_pixels(want, last, arrow) << " pixels differ outside the "
            << "arrow (" << last.w << "x" << last.h << "); standard error: " << w.err();
        EXPECT_GT(differing_pixels(want, last), 0) << what << ": no arrow drawn";
        if (HasFailure())
            last.save_png(std::string(P_tmpdir) + "/3dfxwrec-window-" + what + ".png");
    }

    // Waits until the window is w x h, before the host pointer is put over it.
    void wait_for_size(WindowRun& w, int width, int height) {
        Image shot;
        std::string error;
        for (int i = 0; i < 100 && !(w.shot(&shot, &error) && shot.w == width && shot.h == height);
             ++i)
            support::sleep_s(0.05);
        EXPECT_EQ(shot.w, width);
        EXPECT_EQ(shot.h, height);
    }

    XServer x_;
    std::string display_;
    std::map<std::string, Image> want_;
};

// The screen is twice the frame's size: full screen shows each pixel as 2 x 2.
TEST_F(WindowSize, FullScreenWithoutAWindowManagerDrawsForTheScreenAndBackForTheWindow) {
    WindowRun w;
    open_at_the_dialog(w, "1280x700x24");
    w.key("alt+Return");
    wait_for_size(w, 2 * 640, 2 * 350);
    w.move(REST_X, REST_Y);
    expect_doubled_dialog(w, REST_X, REST_Y, "full screen");
    w.key("alt+Return");
    wait_for_size(w, 640, 350);
    w.move(REST_X, REST_Y);
    expect_screen(w, want_["dialog"], false, 10, "the dialog back in the window");
    w.close_window();
    EXPECT_EQ(w.wait_exit(10), 5) << w.err();
}

TEST_F(WindowSize, AfterAResizeTheArrowIsUnderTheHostPointerAtOnce) {
    WindowRun w;
    // Room around the centred window for it at twice the size.
    open_at_the_dialog(w, "1920x1080x24");
    w.resize(2 * 640, 2 * 350);  // the host pointer stays where it is
    expect_doubled_dialog(w, REST_X, REST_Y, "after the resize");
    w.close_window();
    EXPECT_EQ(w.wait_exit(10), 5) << w.err();
}
