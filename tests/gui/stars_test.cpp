// The star field: generator, projection, replacement, drawing behind the
// picture and erasing.
#include <gtest/gtest.h>

#include "ega.h"
#include "run_fixture.h"
#include "starscrn.h"

using support::ScreenTest;

namespace {

class Stars : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Stars are plotted only on pixels of colour 0, and erasing puts 0 back, so the page has
        // to be black for them to appear.
        setcolour(0);
        clearpage();
        // Every star far off the screen, so that only the ones a test places count.
        for (star& s : stars) s = star{0, 0, 100, -1000, -1000, 0};
    }
};

TEST_F(Stars, FirstStarAfterInitFromTheStartingSeed) {
    star_seed = 1;
    init_screen();
    const star& s = stars[0];
    EXPECT_EQ(s.x, 883);
    EXPECT_EQ(s.y, 963);
    EXPECT_EQ(s.z, 163);
    // The position belongs to depth 164, one more than the z left behind, because a star is
    // projected before it moves nearer: 883 * 700 wraps to 28276, and 28276 / 164 = 172, plus 320
    // gives 492.
    EXPECT_EQ(s.draw_x, 492);
    EXPECT_EQ(s.draw_y, 84);
    EXPECT_EQ(s.drawn, 0);
}

TEST_F(Stars, SameFieldOnEveryRunFromTheSameSeed) {
    star_seed = 1;
    init_screen();
    std::vector<int16_t> first;
    // The drawn flag is left out; the five numbers per star are all that the generator and the
    // projection decide.
    for (const star& s : stars) first.insert(first.end(), {s.x, s.y, s.z, s.draw_x, s.draw_y});
    star_seed = 1;
    init_screen();
    std::vector<int16_t> again;
    for (const star& s : stars) again.insert(again.end(), {s.x, s.y, s.z, s.draw_x, s.draw_y});
    EXPECT_EQ(first, again);
    // A second field continues the sequence instead of repeating it.
    init_screen();
    EXPECT_NE(stars[0].x * 1000 + stars[0].y, first[0] * 1000 + first[1]);
}

TEST_F(Stars, InitLeavesStarsInsideTheirRanges) {
    init_screen();
    for (const star& s : stars) {
        EXPECT_GE(s.x, 0);
        EXPECT_LE(s.x, 1023);
        EXPECT_GE(s.y, 0);
        EXPECT_LE(s.y, 1023);
        EXPECT_GE(s.z, 1);
        EXPECT_LE(s.z, 180);
        // A flag left at 1 would make the next delete_stars paint black at a place where nothing
        // was plotted.
        EXPECT_EQ(s.drawn, 0);
    }
}

struct Projection {
    int16_t x, y, z;
    int16_t draw_x, draw_y;
};

class Project : public Stars, public ::testing::WithParamInterface<Projection> {};

TEST_P(Project, SixteenBitProductsAndTruncatingDivision) {
    const Projection& p = GetParam();
    // The zeros for the drawing position are overwritten by move_stars, which derives it from x, y
    // and z alone.
    stars[0] = star{p.x, p.y, p.z, 0, 0, 0};
    move_stars();
    EXPECT_EQ(stars[0].draw_x, p.draw_x);
    EXPECT_EQ(stars[0].draw_y, p.draw_y);
}

// The expected values are x * 700 / z + 320 and y * -560 / z + 175, with each product cut to a
// signed 16-bit number before the division. For 100, 1, 100 that is 4464 / 100 = 44, so 364, and
// -560 / 100 = -5, rounded towards zero, so 170. Wider arithmetic would give 1020 for the first.
INSTANTIATE_TEST_SUITE_P(
    Examples, Project,
    ::testing::Values(Projection{100, 1, 100, 364, 170},  // 70000 wraps to 4464
                      Projection{50, 100, 100, 15, 270},  // -30536 / 100; -56000 wraps
                      Projection{0, 0, 180, 320, 175}, Projection{0, 0, 1, 320, 175}));

TEST_F(Stars, StarAtTheOriginStaysUntilItsDepthRunsOut) {
    stars[0] = star{0, 0, 5, 0, 0, 0};
    // The star starts at depth 5 and each step takes one off after projecting, so the loop sees 4,
    // 3, 2 and 1.
    for (int16_t z = 4; z >= 1; --z) {
        move_stars();
        EXPECT_EQ(stars[0].draw_x, 320);
        EXPECT_EQ(stars[0].draw_y, 175);
        EXPECT_EQ(stars[0].z, z);
    }
    move_stars();  // projected with z = 1, then replaced
    EXPECT_EQ(stars[0].draw_x, 320);
    // The replacement starts at the far end, while draw_x still holds the old star's last
    // projection until the next step.
    EXPECT_EQ(stars[0].z, 180);
}

struct Threshold {
    const char* what;
    int16_t x, y, z;
    int16_t draw_x, draw_y;
    bool kept;
};

class Visibility : public Stars, public ::testing::WithParamInterface<Threshold> {};

// The drawing position is checked for replaced stars too, because it is the one that decided their
// fate and replacement leaves it in place.
TEST_P(Visibility, StaysOnlyWhileItProjectsIntoColumns1To638AndRows1To348) {
    const Threshold& t = GetParam();
    stars[0] = star{t.x, t.y, t.z, 0, 0, 0};
    move_stars();
    EXPECT_EQ(stars[0].draw_x, t.draw_x);
    EXPECT_EQ(stars[0].draw_y, t.draw_y);
    if (t.kept) {
        EXPECT_EQ(stars[0].z, t.z - 1);
        EXPECT_EQ(stars[0].x, t.x);
    } else {
        // The new x and y come from the generator, so only the depth is known.
        EXPECT_EQ(stars[0].z, 180);
    }
}

// The pairs lie on both sides of each limit. For col638, 659 * 700 wraps to 2548, and 2548 / 8 =
// 318, plus 320 gives 638. For row0, 5 * -560 / 16 = -175, which cancels the 175 of the centre.
INSTANTIATE_TEST_SUITE_P(Edges, Visibility,
                         ::testing::Values(Threshold{"col638", 659, 0, 8, 638, 175, true},
                                           Threshold{"col639", 754, 0, 11, 639, 175, false},
                                           Threshold{"col1", 559, 0, 6, 1, 175, true},
                                           Threshold{"col0", 464, 0, 9, 0, 175, false},
                                           Threshold{"row348", 0, 700, 7, 320, 348, true},
                                           Threshold{"row349", 0, 465, 10, 320, 349, false},
                                           Threshold{"row1", 0, 822, 9, 320, 1, true},
                                           Threshold{"row0", 0, 5, 16, 320, 0, false}),
                         [](const ::testing::TestParamInfo<Threshold>& i) {
                             return std::string(i.param.what);
                         });

TEST_F(Stars, StarAtDepthOneIsReplacedInTheSameStepWhereverItProjects) {
    stars[0] = star{1, 0, 1, 0, 0, 0};
    move_stars();
    EXPECT_EQ(stars[0].draw_x, 1020);  // off to the right: replaced for that too
    EXPECT_EQ(stars[0].z, 180);
    stars[0] = star{0, 0, 1, 0, 0, 0};
    move_stars();
    EXPECT_EQ(stars[0].draw_x, 320);  // on the screen, but its depth ran out
    EXPECT_EQ(stars[0].draw_y, 175);
    EXPECT_EQ(stars[0].z, 180);
}

struct Shade {
    int16_t z;
    uint8_t colour;
};

class Colours : public Stars, public ::testing::WithParamInterface<Shade> {};

TEST_P(Colours, NearerStarsAreBrighter) {
    // The position is set by hand and move_stars is not called, so the colour depends on z alone.
    stars[0] = star{0, 0, GetParam().z, 100, 100, 0};
    draw_stars();
    EXPECT_EQ(px(100, 100), GetParam().colour);
    EXPECT_EQ(stars[0].drawn, 1);
}

// Each pair of neighbours marks a limit: white up to depth 49, light grey from 50 to 129, dark
// grey from 130.
INSTANTIATE_TEST_SUITE_P(Thresholds, Colours,
                         ::testing::Values(Shade{1, 15}, Shade{49, 15}, Shade{50, 7}, Shade{129, 7},
                                           Shade{130, 8}, Shade{180, 8}));

TEST_F(Stars, StarPassesBehindLitPixelsAndDeleteLeavesThemAlone) {
    setcolour(12);
    plotpixel(200, 150);
    // The flag starts at 1, as if the star had been plotted the frame before. draw_stars must
    // clear it, or delete_stars would blacken a pixel of the picture.
    stars[0] = star{0, 0, 10, 200, 150, 1};
    stars[1] = star{0, 0, 10, 201, 150, 0};
    draw_stars();
    EXPECT_EQ(stars[0].drawn, 0);
    EXPECT_EQ(stars[1].drawn, 1);
    EXPECT_EQ(px(200, 150), 12);
    EXPECT_EQ(px(201, 150), 15);
    delete_stars();
    EXPECT_EQ(px(200, 150), 12);
    EXPECT_EQ(px(201, 150), 0);
    EXPECT_EQ(count(0, 0, 639, 349, 0), 640 * 350 - 1);
}

TEST_F(Stars, TwoStarsOnOnePixelOnlyTheEarlierIsPlotted) {
    stars[3] = star{0, 0, 100, 50, 60, 0};  // light grey
    stars[7] = star{0, 0, 10, 50, 60, 0};   // would be white
    draw_stars();
    // Stars are drawn in array order, so star 7 finds the pixel already lit by star 3 and is
    // skipped, though it is nearer.
    EXPECT_EQ(px(50, 60), 7);
    EXPECT_EQ(stars[3].drawn, 1);
    EXPECT_EQ(stars[7].drawn, 0);
    delete_stars();
    EXPECT_EQ(px(50, 60), 0);
}

TEST_F(Stars, StarsOffTheScreenAreNeitherReadNorPlotted) {
    // The first four lie one pixel beyond each side, and the last is far out in both directions.
    const int16_t spots[][2] = {{-1, 100}, {640, 100}, {100, -1}, {100, 350}, {-30000, 30000}};
    for (auto& s : spots) {
        stars[0] = star{0, 0, 10, s[0], s[1], 1};
        draw_stars();
        EXPECT_EQ(stars[0].drawn, 0) << s[0] << "," << s[1];
        delete_stars();
    }
    // Neither drawing nor erasing may have written a pixel, not even one wrapped round to another
    // row.
    EXPECT_EQ(count(0, 0, 639, 349, 0), 640 * 350);
    // The screen's own corners are on it.
    stars[0] = star{0, 0, 10, 639, 349, 0};
    // Drawing accepts the outermost rows and columns, although move_stars replaces a star that
    // projects onto them.
    stars[1] = star{0, 0, 10, 0, 0, 0};
    draw_stars();
    EXPECT_EQ(px(639, 349), 15);
    EXPECT_EQ(px(0, 0), 15);
}

TEST_F(Stars, DeleteRightAfterInitPaintsNothing) {
    // On a black page a wrongly erased pixel would not show, so this test uses a blue one.
    setcolour(9);
    clearpage();
    init_screen();
    delete_stars();
    EXPECT_EQ(count(0, 0, 639, 349, 9), 640 * 350);
}

TEST_F(Stars, FramesOfTheFieldEraseWhatTheyDrew) {
    // A picture with text; many frames of stars over it; after the last
    // erase only the picture is left.
    setcolour(1);
    text(100, 100, "Behind the stars");
    support::Page picture = page();
    init_screen();
    draw_stars();
    int plotted = 0;
    for (int f = 0; f < 300; ++f) {
        // Erasing must come before moving: delete_stars needs the positions of the last drawing,
        // and move_stars overwrites them.
        delete_stars();
        move_stars();
        draw_stars();
        for (const star& s : stars) plotted += s.drawn;
    }
    // Without this the test would also pass if no star had ever been plotted.
    EXPECT_GT(plotted, 0);
    delete_stars();
    EXPECT_EQ(page(), picture);
}

TEST_F(Stars, StarsStreamToAllSidesOfTheCentre) {
    init_screen();
    int quadrant[4] = {0, 0, 0, 0};
    for (int f = 0; f < 100; ++f) {
        move_stars();
        // A depth of 180 marks a star replaced in this step, whose position is still that of its
        // predecessor, so it is left out. The index adds 2 for the left half and 1 for the upper
        // half: 0 is lower right, 3 is upper left.
        for (const star& s : stars)
            if (s.z < 180) quadrant[(s.draw_x < 320) * 2 + (s.draw_y < 175)]++;
    }
    for (int q = 0; q < 4; ++q) EXPECT_GT(quadrant[q], 0) << q;
}

}  // namespace
