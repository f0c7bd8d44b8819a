// The adapter's display memory: latches, the graphics controller's write and
// read modes, the map mask, and the memory window.
#include <gtest/gtest.h>

#include <vector>

#include "video.h"
#include "video_fixture.h"

using support::AdapterTest;

namespace {

enum { SR = 0, ESR = 1, CC = 2, ROT = 3, RMS = 4, MODE = 5, CDC = 7, BM = 8 };

TEST_F(AdapterTest, ReadLoadsAllFourLatchesAndReadMode0ReturnsTheSelectedPlane) {
    put_planes(100, 0x11, 0x22, 0x44, 0x88);
    for (uint8_t plane = 0; plane < 4; ++plane) {
        gc(RMS, plane);
        EXPECT_EQ(rd(100), uint8_t(0x11 << plane)) << "plane " << int(plane);
    }
    EXPECT_EQ(ega_probe().latch(0), 0x11);
    EXPECT_EQ(ega_probe().latch(1), 0x22);
    EXPECT_EQ(ega_probe().latch(2), 0x44);
    EXPECT_EQ(ega_probe().latch(3), 0x88);
}

// Bits outside the bit mask come from the latches, which hold the byte read
// last, not from the byte being written.
TEST_F(AdapterTest, BitMaskKeepsLatchedBitsNotTheTargetByte) {
    put_planes(10, 0xF0, 0xF0, 0xF0, 0xF0);
    put_planes(20, 0x00, 0xFF, 0x00, 0xFF);
    rd(10);
    gc(BM, 0x0F);
    wr(20, 0x05);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(ega_probe().plane_byte(p, 20), 0xF5) << "plane " << p;
}

TEST_F(AdapterTest, SetResetAppliesOnlyToPlanesWithEnableSetReset) {
    put_planes(0, 0, 0, 0, 0);
    rd(0);
    gc(SR, 0x0D);   // planes 0, 2, 3 set
    gc(ESR, 0x03);  // only planes 0 and 1 take Set/Reset
    wr(0, 0x3C);
    EXPECT_EQ(ega_probe().plane_byte(0, 0), 0xFF);
    EXPECT_EQ(ega_probe().plane_byte(1, 0), 0x00);
    EXPECT_EQ(ega_probe().plane_byte(2, 0), 0x3C);
    EXPECT_EQ(ega_probe().plane_byte(3, 0), 0x3C);
}

TEST_F(AdapterTest, DataRotateTurnsTheProcessorByteRight) {
    gc(ROT, 3);
    wr(0, 0x81);
    EXPECT_EQ(ega_probe().plane_byte(0, 0), 0x30);
    EXPECT_EQ(ega_probe().plane_byte(3, 0), 0x30);
}

TEST_F(AdapterTest, FunctionSelectCombinesDataWithLatches) {
    struct Case {
        uint8_t function;
        uint8_t expected;
    } cases[] = {{0, 0xAA}, {1, 0x88}, {2, 0xEE}, {3, 0x66}};
    for (const Case& c : cases) {
        put_planes(5, 0xCC, 0xCC, 0xCC, 0xCC);
        rd(5);
        gc(ROT, uint8_t(c.function << 3));
        wr(5, 0xAA);
        EXPECT_EQ(ega_probe().plane_byte(1, 5), c.expected) << "function " << int(c.function);
    }
}

TEST_F(AdapterTest, FunctionAppliesToSetResetDataToo) {
    put_planes(5, 0x0F, 0x0F, 0x0F, 0x0F);
    rd(5);
    gc(SR, 0x0F);
    gc(ESR, 0x0F);
    gc(ROT, 3 << 3);  // XOR
    wr(5, 0);
    EXPECT_EQ(ega_probe().plane_byte(2, 5), 0xF0);
}

TEST_F(AdapterTest, MapMaskGatesPlaneWrites) {
    put_planes(7, 0x12, 0x34, 0x56, 0x78);
    seq(2, 0x05);
    wr(7, 0xFF);
    EXPECT_EQ(ega_probe().plane_byte(0, 7), 0xFF);
    EXPECT_EQ(ega_probe().plane_byte(1, 7), 0x34);
    EXPECT_EQ(ega_probe().plane_byte(2, 7), 0xFF);
    EXPECT_EQ(ega_probe().plane_byte(3, 7), 0x78);
}

TEST_F(AdapterTest, WriteMode1StoresTheLatchesWhatever) {
    put_planes(1, 0x01, 0x02, 0x03, 0x04);
    rd(1);
    gc(MODE, 1);
    gc(BM, 0x00);
    gc(ROT, 3 << 3);
    seq(2, 0x0B);
    wr(2, 0xFF);
    EXPECT_EQ(ega_probe().plane_byte(0, 2), 0x01);
    EXPECT_EQ(ega_probe().plane_byte(1, 2), 0x02);
    EXPECT_EQ(ega_probe().plane_byte(2, 2), 0x00) << "plane 2 is masked off";
    EXPECT_EQ(ega_probe().plane_byte(3, 2), 0x04);
}

TEST_F(AdapterTest, WriteMode2PaintsTheLowNibbleAsColourThroughTheBitMask) {
    put_planes(3, 0x0F, 0x0F, 0x0F, 0x0F);
    rd(3);
    gc(MODE, 2);
    gc(BM, 0xF0);
    gc(SR, 0x0F);
    gc(ESR, 0x0F);  // has no say in write mode 2
    wr(3, 0xFA);    // colour 10: planes 1 and 3
    EXPECT_EQ(ega_probe().plane_byte(0, 3), 0x0F);
    EXPECT_EQ(ega_probe().plane_byte(1, 3), 0xFF);
    EXPECT_EQ(ega_probe().plane_byte(2, 3), 0x0F);
    EXPECT_EQ(ega_probe().plane_byte(3, 3), 0xFF);
    EXPECT_EQ(ega_probe().pixel(0, 24, 0), 10);
    EXPECT_EQ(ega_probe().pixel(0, 31, 0), 15);
}

// Pixel colours of one byte, left to right: 5 5 1 4 5 13 0 5.
TEST_F(AdapterTest, ReadMode1ComparesColoursOnTheCaredPlanes) {
    const uint8_t colours[8] = {5, 5, 1, 4, 5, 13, 0, 5};
    for (int i = 0; i < 8; ++i) ega_probe().set_pixel(0, 24 + i, 0, colours[i]);
    gc(MODE, 8);
    struct Case {
        uint8_t compare, dont_care, expected;
    } cases[] = {
        {5, 0x0F, 0xC9},  // exactly colour 5
        {5, 0x07, 0xCD},  // plane 3 ignored: 13 matches too
        {1, 0x01, 0xED},  // odd colours
        {0, 0x00, 0xFF},  // nothing compared: everything matches
        {4, 0x0F, 0x10},
    };
    for (const Case& c : cases) {
        gc(CC, c.compare);
        gc(CDC, c.dont_care);
        EXPECT_EQ(rd(3), c.expected)
            << "compare " << int(c.compare) << " care " << int(c.dont_care);
    }
}

TEST_F(AdapterTest, OffsetsMapThroughTheLinearAddress) {
    wr(0x0000, 0x5A, 0xA800);
    EXPECT_EQ(ega_probe().plane_byte(0, 0x8000), 0x5A);
    wr(0x0010, 0x3C, 0x9FFF);  // 9FFF:0010 = A0000h
    EXPECT_EQ(ega_probe().plane_byte(1, 0x0000), 0x3C);
    ega_probe().set_plane_byte(0, 0xFFFF, 0x77);
    EXPECT_EQ(rd(0x800F, 0xA7FF), 0x77);  // A7FF:800F = AFFFFh
}

TEST_F(AdapterTest, AddressesOutsideTheWindowReadFFAndIgnoreWrites) {
    put_planes(0, 0x11, 0x11, 0x11, 0x11);
    rd(0);
    struct Where {
        uint16_t seg, off;
    } outside[] = {
        {0x9000, 0xFFFF}, {0xB000, 0x0000}, {0xAFFF, 0x0010}, {0xA800, 0x8000}, {0xB800, 0}};
    for (const Where& w : outside) {
        EXPECT_EQ(vmem_read(w.seg, w.off), 0xFF) << std::hex << w.seg << ":" << w.off;
        vmem_write(w.seg, w.off, 0x00);
        vmem_writew(w.seg, w.off, 0x0000);
    }
    EXPECT_EQ(ega_probe().latch(2), 0x11) << "a read outside the window loads no latch";
    for (uint32_t off = 0; off < 0x10000; ++off)
        for (int p = 0; p < 4; ++p)
            ASSERT_EQ(ega_probe().plane_byte(p, uint16_t(off)), off == 0 ? 0x11 : 0x00)
                << "plane " << p << " offset " << off;
}

TEST_F(AdapterTest, WordWriteIsLowByteThenHighByteWrappingInTheSegment) {
    vmem_writew(0xA000, 0x1234, 0xBBAA);
    EXPECT_EQ(ega_probe().plane_byte(0, 0x1234), 0xAA);
    EXPECT_EQ(ega_probe().plane_byte(0, 0x1235), 0xBB);
    vmem_writew(0xA000, 0xFFFF, 0x2211);
    EXPECT_EQ(ega_probe().plane_byte(3, 0xFFFF), 0x11);
    EXPECT_EQ(ega_probe().plane_byte(3, 0x0000), 0x22);
    vmem_writew(0xA800, 0xFFFF, 0x4433);  // low byte at B7FFFh (outside), high at A800:0000
    EXPECT_EQ(ega_probe().plane_byte(0, 0x8000), 0x44);
}

}  // namespace

namespace {

// The blocks of display memory that the adapter has marked as written since
// the last forget_written, by number.
std::vector<uint32_t> written_blocks() {
    std::vector<uint32_t> blocks;
    const uint64_t* map = host::ega().written_map();
    for (uint32_t b = 0; b < host::EgaAdapter::WRITTEN_BLOCKS; ++b)
        if (map[b / 64] >> (b % 64) & 1) blocks.push_back(b);
    return blocks;
}

// Every way of writing a byte marks its block, so that a window redraws it:
// the drawing state that the inline path takes, and each state that goes
// through the adapter's own planes.
TEST_F(AdapterTest, EveryWriteMarksTheBlockItWrote) {
    struct State {
        const char* name;
        uint8_t mode, rotate, esr;
    } states[] = {
        {"the drawing state: Set/Reset on every plane", 0, 0, 0x0F},
        {"the processor's byte", 0, 0, 0x00},
        {"XOR with the latches", 0, 3 << 3, 0x00},
        {"rotated and ANDed", 0, (1 << 3) | 2, 0x00},
        {"write mode 1: the latches", 1, 0, 0x00},
        {"write mode 2: a colour from the byte", 2, 0, 0x00},
        {"write mode 3", 3, 0, 0x00},
    };
    const uint16_t at = 8000 + 37;
    for (const State& s : states) {
        SCOPED_TRACE(s.name);
        gc(MODE, s.mode);
        gc(ROT, s.rotate);
        gc(ESR, s.esr);
        gc(BM, 0xFF);
        rd(at);
        ega().forget_written();
        wr(at, 0x5A);
        EXPECT_EQ(written_blocks(), std::vector<uint32_t>{at / host::EgaAdapter::WRITTEN_BLOCK});
    }
}

}  // namespace
