// The tool that assembles 3DfxWrec.exe: layout, stand-ins, and its refusals.
#include <gtest/gtest.h>
#include <zlib.h>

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
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1])
                                                                   << 8);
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
    EXPECT_GE(size, 512u + 0x100u);                   // the entry point lies inside the image
    EXPECT_LE(size, PAYLOAD_OFFSET);                  // and the image in front of the payload
    EXPECT_EQ(word(image, 0x08), 32);                 // header paragraphs
    EXPECT_EQ(word(image, 0x16), 0x0000);             // CS
    EXPECT_EQ(word(image, 0x14), 0x0100);             // IP
    EXPECT_LE(word(image, 0x0A), word(image, 0x0C));  // min <= max allocation
    EXPECT_NE(word(image, 0x10), 0);                  // a stack
}

// A DOS program of `program` bytes (header and load module, filled with 5Ah
// behind the header), padded with zeros to the payload offset.
std::string front_part(uint32_t program) {
    std::string f(PAYLOAD_OFFSET, '\0');
    std::string bytes(program, '\x5A');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[2] = static_cast<char>(program % 512 & 0xFF);
    bytes[3] = static_cast<char>(program % 512 >> 8);
    bytes[4] = static_cast<char>((program + 511) / 512 & 0xFF);
    bytes[5] = static_cast<char>((program + 511) / 512 >> 8);
    return bytes + f.substr(program);
}

std::string with_byte(std::string s, size_t at, char c) {
    s[at] = c;
    return s;
}

uint32_t table_entry(const std::string& image, int i) {
    size_t at = CRC_TABLE_OFFSET + CRC_MAGIC_LENGTH + 4 * i;
    return static_cast<uint32_t>(word(image, at)) | static_cast<uint32_t>(word(image, at + 2))
                                                        << 16;
}

TEST_F(Tool, UsesAFrontPartOfTheExactLength) {
    std::string front = front_part(20000);
    scratch.write("front.bin", front);
    ToolRun r = build("--front " + (scratch / "front.bin"));
    ASSERT_EQ(r.code, 0) << r.output;
    std::string image = read_host_file(out());
    // Everything but the check table's place, which was padding.
    EXPECT_EQ(image.substr(0, CRC_TABLE_OFFSET), front.substr(0, CRC_TABLE_OFFSET));
}

// The table at the end of the front part: the magic word, then each file's
// CRC-32 as zlib computes it; the payload where it always was.
TEST_F(Tool, WritesEachFilesCrcIntoTheFrontPartsPadding) {
    for (bool placeholder : {true, false}) {
        SCOPED_TRACE(placeholder ? "placeholder front part" : "front part of a file");
        scratch.write("front.bin", front_part(CRC_TABLE_OFFSET));  // the largest that fits
        ToolRun r = build(placeholder ? "" : "--front " + (scratch / "front.bin"));
        ASSERT_EQ(r.code, 0) << r.output;
        std::string image = read_host_file(out());
        ASSERT_EQ(image.size(), INSTALLER_LENGTH);
        EXPECT_EQ(image.substr(CRC_TABLE_OFFSET, CRC_MAGIC_LENGTH), CRC_TABLE_MAGIC);
        for (int i = 0; i < PAYLOAD_FILES; ++i) {
            std::string bytes = payload_slice(image, i);
            EXPECT_EQ(table_entry(image, i), crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                                   static_cast<uInt>(bytes.size())))
                << files[i].name;
        }
        EXPECT_EQ(image.size() - PAYLOAD_OFFSET, 1675618u);
    }
}

// The build's own 3DfxWrec.exe, made from the DOS program, carries the table,
// and the demo mark when the build made the payload of stand-in files.
TEST_F(Tool, TheBuiltInstallerCarriesTheTable) {
    const std::string& image = built_installer();
    ASSERT_EQ(image.size(), INSTALLER_LENGTH);
    EXPECT_EQ(image.substr(CRC_TABLE_OFFSET, CRC_MAGIC_LENGTH), CRC_TABLE_MAGIC);
    EXPECT_EQ(image.substr(DEMO_MARK_OFFSET, DEMO_MARK_LENGTH),
              STANDIN_PAYLOAD ? std::string(DEMO_MARK) : std::string(DEMO_MARK_LENGTH, '\0'));
    std::string last = payload_slice(image, PAYLOAD_FILES - 1);
    EXPECT_EQ(
        table_entry(image, PAYLOAD_FILES - 1),
        crc32(0, reinterpret_cast<const Bytef*>(last.data()), static_cast<uInt>(last.size())));
}

// --demo marks the file just before the check table; without it, that place
// keeps the front part's zeros. Nothing else of the front part changes.
TEST_F(Tool, MarksTheDemoOnlyWhenAsked) {
    scratch.write("front.bin", front_part(20000));
    for (bool demo : {true, false})
        for (bool placeholder : {true, false}) {
            SCOPED_TRACE(std::string(demo ? "--demo, " : "no --demo, ") +
                         (placeholder ? "placeholder front part" : "front part of a file"));
            ToolRun r = build(std::string(demo ? "--demo " : "") +
                              (placeholder ? "" : "--front " + (scratch / "front.bin")));
            ASSERT_EQ(r.code, 0) << r.output;
            std::string image = read_host_file(out());
            ASSERT_EQ(image.size(), INSTALLER_LENGTH);
            EXPECT_EQ(image.substr(DEMO_MARK_OFFSET, DEMO_MARK_LENGTH),
                      demo ? std::string(DEMO_MARK) : std::string(DEMO_MARK_LENGTH, '\0'));
            if (!placeholder) {
                EXPECT_EQ(image.substr(0, DEMO_MARK_OFFSET),
                          scratch.read("front.bin").substr(0, DEMO_MARK_OFFSET));
            }
            EXPECT_EQ(image.substr(CRC_TABLE_OFFSET, CRC_MAGIC_LENGTH), CRC_TABLE_MAGIC);
        }
}

// A front part of an earlier demo build: --demo marks it again, a build of
// the real files clears the mark.
TEST_F(Tool, TakesTheFrontPartOfAnEarlierDemoBuild) {
    ASSERT_EQ(build("--demo").code, 0);
    scratch.write("front.bin", read_host_file(out()).substr(0, PAYLOAD_OFFSET));
    for (bool demo : {true, false}) {
        SCOPED_TRACE(demo ? "--demo" : "no --demo");
        ToolRun r =
            build(std::string(demo ? "--demo " : "") + "--front " + (scratch / "front.bin"));
        ASSERT_EQ(r.code, 0) << r.output;
        EXPECT_EQ(read_host_file(out()).substr(DEMO_MARK_OFFSET, DEMO_MARK_LENGTH),
                  demo ? std::string(DEMO_MARK) : std::string(DEMO_MARK_LENGTH, '\0'));
    }
}

// The mark's place is the program's own when no mark is asked for; with
// --demo, a program that reaches it, or data there, is refused.
TEST_F(Tool, RefusesToMarkOverTheProgram) {
    struct Case {
        const char* name;
        std::string front;
        const char* says;
    };
    const Case cases[] = {
        {"program into the mark", front_part(DEMO_MARK_OFFSET + 1), "reaches the demo mark"},
        {"data in the mark's last byte",
         with_byte(front_part(20000), DEMO_MARK_OFFSET + DEMO_MARK_LENGTH - 1, 1), "offset 43,331"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch.write("front.bin", c.front);
        ToolRun plain = build("--front " + (scratch / "front.bin"));
        EXPECT_EQ(plain.code, 0) << plain.output;
        std::filesystem::remove(out());
        ToolRun marked = build("--demo --front " + (scratch / "front.bin"));
        EXPECT_NE(marked.code, 0);
        EXPECT_NE(marked.output.find(c.says), std::string::npos) << marked.output;
        EXPECT_FALSE(scratch.exists("out.exe"));
    }
}

// A front part made by mkinstaller before (its table in place) takes a new one.
TEST_F(Tool, ReplacesAnEarlierTable) {
    ASSERT_EQ(build().code, 0);
    std::string front = read_host_file(out()).substr(0, PAYLOAD_OFFSET);
    scratch.write("front.bin", front);
    scratch.write("payload/Wrec3Dfx.bat", std::string(files[6].size, 'b'));
    ToolRun r = build("--front " + (scratch / "front.bin"));
    ASSERT_EQ(r.code, 0) << r.output;
    std::string image = read_host_file(out());
    EXPECT_EQ(image.substr(0, CRC_TABLE_OFFSET), front.substr(0, CRC_TABLE_OFFSET));
    EXPECT_EQ(table_entry(image, 6),
              crc32(0, reinterpret_cast<const Bytef*>(std::string(files[6].size, 'b').data()),
                    files[6].size));
    EXPECT_EQ(table_entry(image, 5), table_entry(front, 5));
}

// Fronts where the table would overwrite part of the program, or that are no
// DOS program: refused, nothing written.
struct BadFront {
    const char* name;
    std::string front;
    const char* says;
};

void PrintTo(const BadFront& b, std::ostream* os) { *os << b.name; }

class ToolRefuses : public Tool, public ::testing::WithParamInterface<BadFront> {};

TEST_P(ToolRefuses, AFrontPartThatTheTableWouldSpoil) {
    scratch.write("front.bin", GetParam().front);
    ToolRun r = build("--front " + (scratch / "front.bin"));
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.output.find(GetParam().says), std::string::npos) << r.output;
    EXPECT_FALSE(scratch.exists("out.exe"));
}

INSTANTIATE_TEST_SUITE_P(
    Tool, ToolRefuses,
    ::testing::Values(
        BadFront{"ProgramOneByteIntoTheTable", front_part(CRC_TABLE_OFFSET + 1), "43,333 bytes"},
        BadFront{"ProgramUpToThePayload", front_part(PAYLOAD_OFFSET), "reaches the check table"},
        BadFront{"DataInTheLastByte", with_byte(front_part(20000), PAYLOAD_OFFSET - 1, 1),
                 "offset 43,379"},
        BadFront{"DataInTheFirstByte", with_byte(front_part(20000), CRC_TABLE_OFFSET, 'X'),
                 "offset 43,332"},
        BadFront{"NoMzHeader", std::string(PAYLOAD_OFFSET, '\0'), "not a DOS program"}),
    [](const auto& info) { return std::string(info.param.name); });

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
