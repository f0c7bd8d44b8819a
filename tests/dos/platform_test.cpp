// The DOS platform on its own, in DOSBox: SELFTEST.EXE runs one check per
// session and reports each finding on standard output; its exit code is the
// number of failures.
#include <gtest/gtest.h>

#include <iostream>
#include <zlib.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <utility>

#include "dosbox_session.h"
#include "run_fixture.h"

namespace fs = std::filesystem;

namespace {

class Platform : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = dosbox::missing_tools();
        if (!missing.empty())
            GTEST_SKIP() << "not installed: " << missing << " (scripts/deps.sh installs them)";
        ASSERT_TRUE(fs::exists(DOS_SELFTEST))
            << "SELFTEST.EXE is missing: build the dos_selftest target";
        fs::create_directories(tmp / "A/SUB");
        fs::create_directories(tmp / "C");
        fs::create_directories(tmp / "work");
        fs::copy_file(DOS_SELFTEST, tmp / "A/SELFTEST.EXE");
    }

    // Runs SELFTEST with `args` to its end; `during` runs while it waits.
    void run(const std::string& args, dosbox::Options options = {},
             const std::function<void(dosbox::Session&)>& during = nullptr) {
        session = std::make_unique<dosbox::Session>(tmp / "work", tmp / "A", tmp / "C", options);
        std::string error;
        ASSERT_TRUE(session->start("SELFTEST " + args, true, &error)) << error;
        if (during) during(*session);
        ASSERT_TRUE(session->wait_exit(60)) << "SELFTEST did not end";
        output = session->console();
        EXPECT_EQ(session->exit_code(), 0) << output;
        EXPECT_NE(output.find("0 failed"), std::string::npos) << output;
    }

    ScratchDir tmp;
    std::unique_ptr<dosbox::Session> session;
    std::string output;
};

// Streams with chunks below, at and above their buffer's size, seeks, short
// reads at the end, attributes, exclusive create, commit, rename and delete,
// and the C library; the commit as DOS 3.3 and later do it (68h), and as DOS
// 3.2 does (a closed duplicate of the handle).
struct DosVersion {
    const char* name;
    const char* set;   // the command that sets the version DOSBox reports ("" none)
    const char* seen;  // what SELFTEST prints
};

void PrintTo(const DosVersion& v, std::ostream* os) { *os << v.name; }

class PlatformFiles : public Platform, public ::testing::WithParamInterface<DosVersion> {};

TEST_P(PlatformFiles, FilesStreamsAndTheCLibrary) {
    dosbox::Options o;
    o.before = GetParam().set;
    run("FILES", o);
    EXPECT_NE(output.find(GetParam().seen), std::string::npos) << output;
    // The room and the kept attributes were asked for, whether or not the
    // drive keeps a hidden bit.
    EXPECT_NE(output.find("ok   free room of A:"), std::string::npos) << output;
    EXPECT_NE(output.find("ok   a new file takes what a plain one had"), std::string::npos)
        << output;
    std::cout << (output.find("hidden and system") != std::string::npos ? "hidden bits kept"
                                                                        : "hidden bits: skipped")
              << "\n";
    // What the checks wrote is gone again, and nothing else was written.
    EXPECT_FALSE(fs::exists(tmp / "A/T1.DAT"));
    EXPECT_FALSE(fs::exists(tmp / "A/T2.DAT"));
    EXPECT_TRUE(fs::is_empty(tmp / "A/SUB"));
}

INSTANTIATE_TEST_SUITE_P(Versions, PlatformFiles,
                         ::testing::Values(DosVersion{"Dos5", "", "DOS 5.00"},
                                           DosVersion{"Dos3_2", "VER SET 3 20", "DOS 3.20"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain key, Enter, a grey cursor key, a function key, a cursor key of the
// numeric pad, Esc: an extended key reads as 0 and then its scan code.
TEST_F(Platform, KeysReadAsTheirBytes) {
    run("KEYS 9", {}, [](dosbox::Session& s) {
        sleep(2);  // the keys wait in the BIOS buffer, but not before the program runs
        for (const char* k : {"a", "Return", "Left", "F1", "KP_Left", "Escape"})
            ASSERT_TRUE(s.key(k));
    });
    EXPECT_NE(output.find("97\r\n13\r\n0\r\n75\r\n0\r\n59\r\n0\r\n75\r\n27\r\n"), std::string::npos)
        << output;
}

// Millisecond waits measured by the BIOS tick count.
TEST_F(Platform, WaitsMatchTheClock) { run("CLOCK"); }

struct Adapter {
    const char* machine;  // DOSBox's machine type
    const char* seen;     // what SELFTEST finds
};

void PrintTo(const Adapter& a, std::ostream* os) { *os << a.machine; }

class PlatformVideo : public Platform, public ::testing::WithParamInterface<Adapter> {};

// Mode 10h, a latched write through the bit mask, reads of each plane, and
// back to the mode before, on both adapters.
TEST_P(PlatformVideo, LatchesAndPlanes) {
    dosbox::Options o;
    o.machine = GetParam().machine;
    run("VIDEO", o);
    EXPECT_NE(output.find(std::string("adapter: ") + GetParam().seen), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Adapters, PlatformVideo,
                         ::testing::Values(Adapter{"ega", "EGA"}, Adapter{"vgaonly", "VGA"}),
                         [](const auto& info) { return std::string(info.param.machine); });

TEST_F(Platform, MouseDriverAnswers) { run("MOUSE"); }

// The line of a SELFTEST report that starts with `start` ("" if none).
std::string line_of(const std::string& text, const std::string& start) {
    size_t at = text.find(start);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\r', at) - at);
}

// The program's own Ctrl+Break and critical-error handlers: their vectors are
// set while it runs, each handler returns with the program going on (int 24h
// answering Fail), probes of drives that fail are failed calls, and Ctrl+Break
// checking is off. Afterwards, the next program finds the vectors that were
// there before and the Ctrl+Break checking (turned on before the run) back on.
TEST_F(Platform, CtrlBreakAndCriticalErrorHandlersComeAndGo) {
    dosbox::Options o;
    o.before = "SELFTEST BREAKON";
    o.after = "SELFTEST VECTORS > A:\\AFTER.TXT";
    run("HANDLERS", o);
    for (const char* expected :
         {"ok   int 23h is ours", "ok   int 24h is ours", "ok   int 24h answers Fail",
          "ok   int 23h returns", "ok   probe of D:\\GAMES\\DATA fails",
          "ok   Ctrl+Break checking is off"})
        EXPECT_NE(output.find(expected), std::string::npos) << output;
    EXPECT_EQ(line_of(output, "break checking"), "break checking 1") << output;

    std::string after = read_host_file(tmp / "A/AFTER.TXT");
    std::string kept = line_of(output, "kept 23h");
    ASSERT_FALSE(kept.empty()) << output;
    EXPECT_EQ(line_of(after, "kept 23h"), kept) << after;
    EXPECT_EQ(line_of(after, "break checking"), "break checking 1") << after;
}

// The DOS program's CRC-32 against zlib's on the bytes of A:\CRC.DAT: pieces
// from every start within 16 bytes with every length through five 16-byte
// blocks and their tails, long pieces from odd starts, each on its own and
// going on from the CRC of the bytes before it, and the whole file in pieces
// of odd lengths.
TEST_F(Platform, Crc32MatchesZlibAtEveryStartAndLength) {
    std::string data(5120, '\0');
    std::mt19937 random(1);
    for (char& c : data) c = static_cast<char>(random());
    std::ofstream(tmp / "A/CRC.DAT", std::ios::binary) << data;
    run("CRC");
    auto zlib = [&](size_t start, size_t length) {
        return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data() + start),
                                           static_cast<uInt>(length)));
    };

    std::map<std::pair<unsigned, unsigned>, bool> seen;
    std::map<unsigned, bool> chunked;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word;
        unsigned start, length, chunk;
        uint32_t alone, going_on;
        in >> word;
        if (word == "crc" && in >> start >> length >> std::hex >> alone >> going_on) {
            ASSERT_LE(start + length, data.size()) << line;
            EXPECT_EQ(alone, zlib(start, length)) << line;
            EXPECT_EQ(going_on, zlib(0, start + length)) << line;
            seen[{start, length}] = true;
        } else if (word == "chunks" && in >> chunk >> std::hex >> alone) {
            EXPECT_EQ(alone, zlib(0, data.size())) << line;
            chunked[chunk] = true;
        }
    }
    for (unsigned start = 0; start < 16; ++start)
        for (unsigned length = 0; length <= 80; ++length)
            EXPECT_TRUE(seen.count({start, length}))
                << "no CRC from " << start << " for " << length << " bytes";
    EXPECT_TRUE(seen.count({7, 4097})) << output;
    EXPECT_TRUE(seen.count({0, unsigned(data.size())})) << output;
    EXPECT_EQ(chunked.size(), 4u) << output;
}

}  // namespace
