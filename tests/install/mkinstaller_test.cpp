// The tool that assembles 3DfxWrec.exe: layout, stand-ins, and its refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "install.h"
#include "install_fixture.h"
#include "shell.h"

namespace {

struct ToolRun {
    int code;
    std::string output;
};

ToolRun run_tool(const std::string& args) {
    ToolRun r{-1, ""};
    r.output = shell(std::string(TEST_BINARY_DIR "/tools/mkinstaller ") + args + " 2>&1", &r.code);
    return r;
}

uint16_t word(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

class Tool : public ::testing::Test {
protected:
    void SetUp() override {
        ToolRun r = run_tool("standins " + payload());
        ASSERT_EQ(r.code, 0) << r.output;
    }
    std::string payload() const { return scratch / "payload"; }
    std::string out() const { return scratch / "out.exe"; }
    ToolRun build(const std::string& extra = "") {
        return run_tool("build --payload " + payload() + " --out " + out() + " " + extra);
    }
    ScratchDir scratch;
};

TEST_F(Tool, LaysOutFrontPartThenTheTenFiles) {
    ToolRun r = build();
    ASSERT_EQ(r.code, 0) << r.output;
    std::string image = read_host_file(out());
    ASSERT_EQ(image.size(), INSTALLER_LENGTH);
    uint32_t at = PAYLOAD_OFFSET;
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        std::string rel = files[i].name;
        for (char& c : rel)
            if (c == '\\') c = '/';
        std::string bytes = scratch.read("payload/" + rel);
        ASSERT_EQ(bytes.size(), files[i].size) << rel;
        EXPECT_EQ(image.compare(at, bytes.size(), bytes), 0) << rel << " is not at " << at;
        EXPECT_EQ(bytes.compare(0, 8, "STAND-IN"), 0) << rel << " is not marked as a stand-in";
        at += files[i].size;
    }
}

TEST_F(Tool, StandInsDifferFromFileToFileAndChunkToChunk) {
    std::string a = scratch.read("payload/voodo2c.exe");
    std::string b = scratch.read("payload/wrec_FAQ.txt");
    ASSERT_GT(a.size(), 3u * 8192);
    EXPECT_NE(a.substr(8192, 8192), a.substr(16384, 8192));
    EXPECT_NE(a.substr(100, 8192), b.substr(100, 8192));
}

TEST_F(Tool, PlaceholderFrontIsAValidDosProgramHeader) {
    ASSERT_EQ(build().code, 0);
    std::string image = read_host_file(out());
    EXPECT_EQ(image.substr(0, 2), "MZ");
    uint32_t pages = word(image, 0x04), last = word(image, 0x02);
    uint32_t size = last ? (pages - 1) * 512 + last : pages * 512;
    EXPECT_GE(size, 512u + 0x100u);            // the entry point lies inside the image
    EXPECT_LE(size, PAYLOAD_OFFSET);           // and the image in front of the payload
    EXPECT_EQ(word(image, 0x08), 32);          // header paragraphs
    EXPECT_EQ(word(image, 0x16), 0x0000);      // CS
    EXPECT_EQ(word(image, 0x14), 0x0100);      // IP
    EXPECT_LE(word(image, 0x0A), word(image, 0x0C));  // min <= max allocation
    EXPECT_NE(word(image, 0x10), 0);           // a stack
}

TEST_F(Tool, UsesAFrontPartOfTheExactLength) {
    std::string front(PAYLOAD_OFFSET, '\x5A');
    front[0] = 'M';
    scratch.write("front.bin", front);
    ToolRun r = build("--front " + (scratch / "front.bin"));
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(read_host_file(out()).substr(0, PAYLOAD_OFFSET), front);
}

TEST_F(Tool, RefusesAFrontPartOfAnotherLength) {
    scratch.write("front.bin", std::string(PAYLOAD_OFFSET + 1, 'x'));
    ToolRun r = build("--front " + (scratch / "front.bin"));
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.output.find("43,381"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("43,380"), std::string::npos) << r.output;
    EXPECT_FALSE(scratch.exists("out.exe"));
}

TEST_F(Tool, RefusesAPayloadFileOfTheWrongSize) {
    scratch.write("payload/DATA/keyboard.cok", std::string(900, 'k'));
    ToolRun r = build();
    EXPECT_NE(r.code, 0);
    for (const char* s : {"DATA\\keyboard.cok", "900", "856"})
        EXPECT_NE(r.output.find(s), std::string::npos) << s << " not in: " << r.output;
    EXPECT_FALSE(scratch.exists("out.exe"));
}

TEST_F(Tool, RefusesAMissingPayloadFile) {
    std::filesystem::remove(scratch / "payload/Wrec3Dfx.bat");
    ToolRun r = build();
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.output.find("Wrec3Dfx.bat"), std::string::npos) << r.output;
    EXPECT_FALSE(scratch.exists("out.exe"));
}

TEST_F(Tool, FindsPayloadFilesInAnyCase) {
    std::filesystem::rename(scratch / "payload/DATA", scratch / "payload/data");
    std::filesystem::rename(scratch / "payload/voodo2c.exe", scratch / "payload/VOODO2C.EXE");
    ToolRun r = build();
    EXPECT_EQ(r.code, 0) << r.output;
}

}  // namespace
