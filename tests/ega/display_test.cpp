// Display control and the drawing-colour protocol of the graphics library.
#include <gtest/gtest.h>

#include "ega.h"
#include "machine_time.h"
#include "pc.h"
#include "video_fixture.h"

using support::GcWrite;
using support::LibraryTest;
using support::PAGE0;
using support::PAGE1;
using support::Update;

namespace {

// Each test runs in a process of its own under ctest, so this sees the
// program's start-up value.
TEST(EgaStart, DrawingPageIsPage0BeforeAnyUsepage) {
    EXPECT_EQ(SCREENPTR.seg, 0xA000);
    EXPECT_EQ(SCREENPTR.off, 0);
}

TEST_F(LibraryTest, UsepageSelectsPage1ForAnyNonZeroPageAndTouchesNoHardware) {
    struct Case {
        int16_t page;
        uint16_t seg;
        uint16_t plane_base;
    } cases[] = {{0, 0xA000, PAGE0}, {1, 0xA800, PAGE1}, {2, 0xA800, PAGE1}, {-1, 0xA800, PAGE1}};
    for (const Case& c : cases) {
        SetUp();
        start_log();
        usepage(c.page);
        EXPECT_TRUE(ega_probe().log().empty()) << "usepage(" << c.page << ")";
        EXPECT_EQ(SCREENPTR.seg, c.seg);
        EXPECT_EQ(SCREENPTR.off, 0);
        EXPECT_EQ(ega().display_start(), 0) << "the displayed page stays";
        setcolour(12);
        plotpixel(10, 20);
        EXPECT_EQ(pixel(10, 20, c.plane_base), 12) << "usepage(" << c.page << ")";
        EXPECT_EQ(pixel(10, 20, uint16_t(c.plane_base ^ PAGE1)), 0);
    }
}

TEST_F(LibraryTest, AfterSetegaPlotpixelPaintsInColour7) {
    plotpixel(100, 100);
    EXPECT_EQ(pixel(100, 100), 7);
    EXPECT_EQ(count_of(0), 640L * 350 - 1);
}

TEST_F(LibraryTest, PlotpixelAddressesItsByteAndBit) {
    struct Case {
        int16_t x, y;
        uint16_t offset;
        uint8_t bit;
    } cases[] = {{7, 0, 0, 0x01}, {8, 0, 1, 0x80}, {639, 349, 27999, 0x01}, {0, 1, 80, 0x80}};
    setcolour(15);
    for (const Case& c : cases) {
        start_log();
        plotpixel(c.x, c.y);
        EXPECT_EQ(bit_masks(), std::vector<uint8_t>{c.bit});
        EXPECT_EQ(updates(), (std::vector<Update>{{c.offset, c.bit}}));
        for (int p = 0; p < 4; ++p) EXPECT_EQ(ega_probe().plane_byte(p, c.offset) & c.bit, c.bit);
    }
    EXPECT_EQ(count_of(15), 4);
}

TEST_F(LibraryTest, UpdatebytePaintsTheMaskedPixelsOnly) {
    for (int x = 0; x < 8; ++x) ega_probe().set_pixel(PAGE0, 16 + x, 3, uint8_t(x + 8));
    setcolour(4);
    setbitmask(0x3C);
    updatebyte(3 * 80 + 2);
    const uint8_t expected[8] = {8, 9, 4, 4, 4, 4, 14, 15};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(16 + x, 3), expected[x]) << "x " << 16 + x;
}

TEST_F(LibraryTest, ClearpageFillsTheDrawingPageWithWordsAndLeavesTheRest) {
    fill(5, PAGE0);
    fill(6, PAGE1);
    ega_probe().set_plane_byte(0, 28000, 0xAB);  // between the pages
    ega_probe().set_plane_byte(0, 32767, 0xCD);
    setcolour(9);
    start_log();
    clearpage();
    EXPECT_EQ(gc_writes(), (std::vector<GcWrite>{{3, 0}, {8, 0xFF}}));
    size_t words = 0;
    for (const host::VideoAccess& a : ega_probe().log()) {
        if (a.kind == host::VideoAccess::MemRead) ADD_FAILURE() << "clearpage read display memory";
        if (a.kind != host::VideoAccess::MemWriteWord) continue;
        ASSERT_EQ(a.seg, 0xA000);
        ASSERT_EQ(a.off, 2 * words);
        ASSERT_EQ(a.value, 0);
        ++words;
    }
    EXPECT_EQ(words, 14000u);
    EXPECT_EQ(count_of(9), 224000L);
    EXPECT_EQ(count_of(6, PAGE1), 224000L);
    EXPECT_EQ(ega_probe().plane_byte(0, 28000), 0xAB);
    EXPECT_EQ(ega_probe().plane_byte(0, 32767), 0xCD);
    EXPECT_EQ(ega_probe().gc(8), 0xFF);
}

TEST_F(LibraryTest, ClearpageOnPage1) {
    usepage(1);
    setcolour(3);
    clearpage();
    EXPECT_EQ(count_of(3, PAGE1), 224000L);
    EXPECT_EQ(count_of(0, PAGE0), 224000L);
}

TEST_F(LibraryTest, AfterResetegaClearpageClearsToColour0) {
    fill(11);
    // This colour must have no effect later: resetega turns Enable Set/Reset off, so the zeros
    // that clearpage writes reach the planes themselves.
    setcolour(9);
    resetega();
    clearpage();
    EXPECT_EQ(count_of(0), 224000L);
}

TEST_F(LibraryTest, SetegaRegisterSequences) {
    start_log();
    setega(0);
    EXPECT_EQ(gc_writes(), (std::vector<GcWrite>{{5, 0}, {3, 0}, {0, 7}, {1, 0x0F}}));

    setcolour(12);
    start_log();
    setega(1);
    EXPECT_EQ(gc_writes(), (std::vector<GcWrite>{{5, 1}, {3, 0}}));
    EXPECT_EQ(ega_probe().gc(5) & 3, 1) << "write mode 1";
    EXPECT_EQ(ega_probe().gc(0), 12) << "Set/Reset kept";
    EXPECT_EQ(ega_probe().gc(1), 0x0F) << "Enable Set/Reset kept";
}

TEST_F(LibraryTest, ResetegaRegisterSequence) {
    start_log();
    resetega();
    EXPECT_EQ(gc_writes(), (std::vector<GcWrite>{{5, 0}, {0, 0}, {1, 0}, {3, 0}, {8, 0xFF}}));
}

TEST_F(LibraryTest, SetcolourAndSetbitmaskWriteOneRegisterEach) {
    start_log();
    setcolour(9);
    setbitmask(0x42);
    EXPECT_EQ(gc_writes(), (std::vector<GcWrite>{{0, 9}, {8, 0x42}}));
}

TEST_F(LibraryTest, GetmodeAndSetmodeRestoreTheSavedMode) {
    // The reset leaves the machine in text mode 3, which gives getmode a mode other than 0x10 to
    // save.
    host::video_reset();
    int16_t saved = getmode();
    EXPECT_EQ(saved, 0x03);
    setmode(0x10);
    EXPECT_EQ(getmode(), 0x10);
    setmode(saved);
    EXPECT_EQ(getmode(), 0x03);
    EXPECT_EQ(ega().mode(), 0x03);
}

TEST_F(LibraryTest, BiosCallsSetOnlyAhAndAl) {
    regs.x.bx = 0x0102;
    regs.x.cx = 0x0304;
    regs.x.dx = 0x0506;
    setmode(0x10);
    showpage(0);
    EXPECT_EQ(regs.x.bx, 0x0102);
    EXPECT_EQ(regs.x.cx, 0x0304);
    EXPECT_EQ(regs.x.dx, 0x0506);
    start_log();
    setmode(0x0110);  // only the low byte is the mode
    ASSERT_EQ(ega_probe().log().size(), 1u);
    EXPECT_EQ(ega_probe().log()[0].kind, host::VideoAccess::Int10);
    EXPECT_EQ(ega_probe().log()[0].seg, 0x0010);
}

TEST_F(LibraryTest, ShowpageSelectsTheDisplayedPageOnly) {
    showpage(1);
    EXPECT_EQ(ega().display_start(), 0x8000);
    EXPECT_EQ(SCREENPTR.seg, 0xA000) << "drawing stays on page 0";
    showpage(0x100);  // low 8 bits: page 0
    EXPECT_EQ(ega().display_start(), 0);
}

TEST_F(LibraryTest, SetpaletteWritesAddressDataThenGivesThePaletteBack) {
    start_log();
    setpalette(3, 0x3F);
    const auto& log = ega_probe().log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].kind, host::VideoAccess::PortIn);
    EXPECT_EQ(log[0].seg, 0x3DA);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(log[i].kind, host::VideoAccess::PortOut);
        EXPECT_EQ(log[i].seg, 0x3C0);
    }
    EXPECT_EQ(log[1].value, 3);
    EXPECT_EQ(log[2].value, 0x3F);
    EXPECT_EQ(log[3].value, 0x20);
    EXPECT_EQ(ega().attr(3), 0x3F);
    EXPECT_FALSE(ega().blanked());
}

TEST_F(LibraryTest, TwoRetraceWaitsWithinOneRetraceBothReturnAtOnce) {
    uint64_t next = host::ega_frame_start_us(host::ega_frame_at(host::now_us()) + 1);
    host::wait_until_us(next + 10);
    uint64_t before = ega_probe().status_reads();
    wait_retrace();
    wait_retrace();
    EXPECT_EQ(ega_probe().status_reads() - before, 2u);
    EXPECT_EQ(host::now_us(), next + 14);
}

TEST_F(LibraryTest, RetraceWaitOutsideTheRetraceEndsAtTheNextOne) {
    uint64_t next = host::ega_frame_start_us(host::ega_frame_at(host::now_us()) + 1);
    host::wait_until_us(next + 3000);
    uint64_t before = ega_probe().status_reads();
    wait_retrace();
    EXPECT_EQ(ega_probe().status_reads() - before, 2u);
    EXPECT_EQ(host::now_us(), host::ega_frame_start_us(host::ega_frame_at(next) + 1) + 2);
}

}  // namespace
