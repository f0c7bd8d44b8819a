// The copy of the payload into the game directory: the files it writes, the
// progress bar, the result codes, Esc, and what stays when it fails.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "chunk_hook.h"
#include "dos_fs.h"
#include "ega.h"
#include "install.h"
#include "install_fixture.h"
#include "main.h"
#include "pc.h"
#include "screen_layout.h"
#include "video.h"

namespace {

constexpr int BAR_Y = (PROGRESS_Y1 + PROGRESS_Y2) / 2;  // a line through the middle of the bar
constexpr uint8_t BACKGROUND = 9;

class Copy : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        // The graphics state that the program sets up before the dialog, and a
        // background that is neither the track's colour nor the bar's.
        graphics_setup();
        setcolour(BACKGROUND);
        clearpage();
    }

    int16_t install() { return install_software('C', "games\\wreck"); }

    // The game directory holds exactly the complete payload files `done`,
    // plus the files in `others` (host name -> contents).
    void expect_game_files(std::vector<int> done,
                           std::vector<std::pair<std::string, std::string>> others = {}) {
        std::vector<std::string> names;
        for (int i : done) {
            names.push_back(payload_host_name(i));
            EXPECT_EQ(scratch.read(std::string(GAME) + "/" + payload_host_name(i)),
                      payload_slice(installer, i))
                << files[i].name << " is not the payload's copy";
        }
        for (auto& [name, bytes] : others) {
            names.push_back(name);
            EXPECT_EQ(scratch.read(std::string(GAME) + "/" + name), bytes) << name;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(game_files(), names);
    }

    // The rightmost x of line BAR_Y in the bar's colour, 199 when none.
    int bar_end() {
        int x = 199;
        while (x < 639 && getpixel(static_cast<int16_t>(x + 1), BAR_Y) == PROGRESS_COLOUR) ++x;
        return x;
    }

    // Presses a key from inside the copy, right after its n-th chunk write.
    void key_after_write(uint32_t n, uint8_t ascii, uint8_t scan) {
        set_chunk_hook([=](uint32_t w) {
            if (w == n) host::kb_push(ascii, scan);
        });
    }
};

std::vector<int> first(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    return v;
}

TEST_F(Copy, WritesTheTenFilesByteForByte) {
    EXPECT_EQ(install(), RESULT_OK);
    expect_game_files(first(10));
}

TEST_F(Copy, ReplacesFilesOfTheSameName) {
    scratch.write(std::string(GAME) + "/voodo2c.exe", "an older version");
    scratch.write(std::string(GAME) + "/Data/Races/voodoo.txt", "older");
    EXPECT_EQ(install(), RESULT_OK);
    expect_game_files(first(10));
}

TEST_F(Copy, ProgressBarGrowsFrom200To440) {
    std::vector<std::pair<uint32_t, int>> seen;  // (write number, bar end before it)
    set_chunk_hook([&](uint32_t n) {
        if (n == 2 || n == 200) seen.push_back({n, bar_end()});
    });
    EXPECT_EQ(install(), RESULT_OK);
    // Before the second write the bar shows the first chunk; before the 200th,
    // the whole first file (199 chunks).
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, int>>{{2, 201}, {200, 432}}));
    EXPECT_EQ(bar_end(), 440);
    for (int y = 300; y <= 304; ++y) {
        EXPECT_EQ(getpixel(200, static_cast<int16_t>(y)), PROGRESS_COLOUR) << y;
        EXPECT_EQ(getpixel(440, static_cast<int16_t>(y)), PROGRESS_COLOUR) << y;
        EXPECT_EQ(getpixel(441, static_cast<int16_t>(y)), BACKGROUND) << y;
    }
    EXPECT_EQ(getpixel(300, 299), BACKGROUND);
    EXPECT_EQ(getpixel(300, 305), BACKGROUND);
}

TEST_F(Copy, DrawsTheTrackAndCaptionInBlack) {
    set_chunk_hook([&](uint32_t n) {
        if (n != 1) return;
        // Nothing drawn in red yet: the black track spans the bar's box.
        for (int x = PROGRESS_X1; x <= PROGRESS_X2; ++x)
            ASSERT_EQ(getpixel(static_cast<int16_t>(x), PROGRESS_Y1), PROGRESS_TRACK_COLOUR) << x;
        EXPECT_EQ(getpixel(PROGRESS_X1 - 1, PROGRESS_Y1), BACKGROUND);
        EXPECT_EQ(getpixel(PROGRESS_X2 + 1, PROGRESS_Y1), BACKGROUND);
    });
    EXPECT_EQ(install(), RESULT_OK);
    // The caption's black pixels are those of its glyphs.
    const char caption[] = PROGRESS_CAPTION;
    for (int i = 0; caption[i]; ++i) {
        for (int r = 0; r < 8; ++r) {
            uint8_t row = CHARSET[static_cast<uint8_t>(caption[i]) * 8 + r];
            for (int c = 0; c < 8; ++c) {
                int x = PROGRESS_CAPTION_X + i * 8 + c, y = PROGRESS_CAPTION_Y + r;
                uint8_t want = (row & (0x80 >> c)) ? PROGRESS_TRACK_COLOUR : BACKGROUND;
                ASSERT_EQ(getpixel(static_cast<int16_t>(x), static_cast<int16_t>(y)), want)
                    << x << "," << y;
            }
        }
    }
}

TEST_F(Copy, MissingInstallerFileGives1) {
    ASSERT_EQ(unlink((scratch / "A/3DfxWrec.exe").c_str()), 0);
    EXPECT_EQ(install(), RESULT_NO_INSTALLER);
    expect_game_files({});
}

TEST_F(Copy, ShortInstallerFileGives2AndLeavesNothing) {
    // The file ends 100 bytes into smoke.pix, the fifth payload file.
    uint32_t end = PAYLOAD_OFFSET;
    for (int i = 0; i < 4; ++i) end += files[i].size;
    put_installer(built_installer().substr(0, end + 100));
    EXPECT_EQ(install(), RESULT_UNPACK_ERROR);
    expect_game_files({});
}

// Every target is checked before anything is written.
TEST_F(Copy, MissingSubdirectoryGives3WithNothingWritten) {
    std::filesystem::remove_all(scratch / "C/Games/Wreck/Data/64x48x8/Fonts");
    EXPECT_EQ(install(), RESULT_CREATE_ERROR);
    expect_game_files({});
}

TEST_F(Copy, NotFoundDriveAndPathGive3WithNothingWritten) {
    EXPECT_EQ(install_software('F', "progra~1\\quorva~1\\wrecko~1"), RESULT_CREATE_ERROR);
    EXPECT_EQ(install_software('C', "progra~1\\quorva~1\\wrecko~1"), RESULT_CREATE_ERROR);
    EXPECT_EQ(scratch.files_below("C"), std::vector<std::string>{});
}

// A directory whose name fits, but not with the backslash and a file name
// after it, is refused before the run reads or writes anything in it.
TEST_F(Copy, DirectoryWithNoRoomForNamesBelowGives3WithNothingWritten) {
    // "C:\\" and 243 characters fill the room, but for the backslash.
    std::string dos, host = "C";
    for (int i = 0; i < 26; ++i) dos += "abcdefgh\\", host += "/abcdefgh";
    dos += "abcdefg\\x", host += "/abcdefg/x";
    ASSERT_EQ(dos.size(), 243u);
    scratch.mkdirs(host);
    EXPECT_EQ(install_software('C', dos.c_str()), RESULT_CREATE_ERROR);
    EXPECT_EQ(install_why.journal, 0) << "a journal was looked for under a name cut short";
    EXPECT_EQ(scratch.files_below("C"), std::vector<std::string>{});
}

TEST_F(Copy, ReadOnlyTargetGives3AndStays) {
    const std::string bat = std::string(GAME) + "/Wrec3Dfx.bat";
    scratch.write(bat, "@echo keep");
    scratch.set_readonly(bat);
    EXPECT_EQ(install(), RESULT_CREATE_ERROR);
    expect_game_files({}, {{"Wrec3Dfx.bat", "@echo keep"}});
}

TEST_F(Copy, DirectoryNamedLikeATargetGives3AndStays) {
    scratch.mkdirs(std::string(GAME) + "/voodo2c.exe");
    scratch.write(std::string(GAME) + "/voodo2c.exe/inside.txt", "inside");
    EXPECT_EQ(install(), RESULT_CREATE_ERROR);
    expect_game_files({}, {{"voodo2c.exe/inside.txt", "inside"}});
}

// Esc after a given chunk: nothing is installed, not even the files written
// completely before it, and an older file stays as it was.
struct EscCase {
    const char* when;
    uint32_t write;  // the chunk after which Esc is pressed
    int file;        // the payload file that chunk belongs to
};

void PrintTo(const EscCase& k, std::ostream* os) { *os << k.when; }

class CopyEsc : public Copy, public ::testing::WithParamInterface<EscCase> {};

TEST_P(CopyEsc, LeavesNoPartialFileAndKeepsTheOldOne) {
    const EscCase& k = GetParam();
    const std::string old_name = payload_host_name(k.file);
    scratch.write(std::string(GAME) + "/" + old_name, "previous version");
    key_after_write(k.write, 27, 1);
    EXPECT_EQ(install(), RESULT_USER_ABORT);
    expect_game_files({}, {{old_name, "previous version"}});
}

INSTANTIATE_TEST_SUITE_P(Chunks, CopyEsc,
                         ::testing::Values(EscCase{"AfterTheFirstChunk", 1, 0},
                                           EscCase{"MidFile", 100, 0},
                                           EscCase{"AfterAOneChunkFile", 200, 1},
                                           EscCase{"AfterTheLastChunkOfTheLastFile", 212, 9}),
                         [](const ::testing::TestParamInfo<EscCase>& i) {
                             return std::string(i.param.when);
                         });

TEST_F(Copy, EscWithoutAnOldFileLeavesNothingOfIt) {
    key_after_write(100, 27, 1);
    EXPECT_EQ(install(), RESULT_USER_ABORT);
    expect_game_files({});
}

TEST_F(Copy, KeysTypedBeforeTheCopyAreDiscarded) {
    for (uint8_t k : {uint8_t('a'), uint8_t(27), uint8_t(13), uint8_t(27)}) host::kb_push(k, 0x1E);
    EXPECT_EQ(install(), RESULT_OK);
    expect_game_files(first(10));
    EXPECT_EQ(host::kb_count(), 0);
}

TEST_F(Copy, OtherKeysDuringTheCopyDoNothing) {
    key_after_write(3, 'x', 0x2D);
    EXPECT_EQ(install(), RESULT_OK);
    expect_game_files(first(10));
}

TEST_F(Copy, ExtendedKeyWhoseSecondCodeIs27Aborts) {
    // Read as 0 after chunk 5, then its second code 27 after chunk 6.
    key_after_write(5, 0, 27);
    EXPECT_EQ(install(), RESULT_USER_ABORT);
    expect_game_files({});
}

// A real full disk: the copy runs in a child process under a file-size limit
// that voodo2c.exe exceeds; the child's exit code is the result code.
TEST_F(Copy, FullDiskGives2AndLeavesNothingPartial) {
    scratch.write(std::string(GAME) + "/voodo2c.exe", "previous version");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit lim = {1000000, 1000000};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(100);
        _exit(install());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the copy was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), RESULT_UNPACK_ERROR);
    expect_game_files({}, {{"voodo2c.exe", "previous version"}});
}

// The installer file with the byte at `at` inverted, same length.
std::string flipped(std::string installer, uint32_t at) {
    installer[at] = static_cast<char>(~installer[at]);
    return installer;
}

uint32_t payload_start(int file) {
    uint32_t at = PAYLOAD_OFFSET;
    for (int k = 0; k < file; ++k) at += files[k].size;
    return at;
}

// One byte changed inside a payload file: the check table catches it when
// the file is complete, before the file takes its real name.
struct CorruptCase {
    const char* name;
    int file;
    uint32_t byte;  // within the file
};

void PrintTo(const CorruptCase& k, std::ostream* os) { *os << k.name; }

class CopyCorrupt : public Copy,
                    public ::testing::WithParamInterface<std::tuple<CorruptCase, bool>> {};

TEST_P(CopyCorrupt, Gives2AndDoesNotInstallTheFile) {
    const auto& [k, old_there] = GetParam();
    ASSERT_LT(k.byte, files[k.file].size);
    const std::string name = payload_host_name(k.file);
    if (old_there) scratch.write(std::string(GAME) + "/" + name, "previous version");
    put_installer(flipped(built_installer(), payload_start(k.file) + k.byte));
    EXPECT_EQ(install(), RESULT_UNPACK_ERROR);
    std::vector<std::pair<std::string, std::string>> old;
    if (old_there) old.push_back({name, "previous version"});
    expect_game_files({}, old);
}

INSTANTIATE_TEST_SUITE_P(
    EachFile, CopyCorrupt,
    ::testing::Combine(
        ::testing::Values(CorruptCase{"FirstByteOfTheFirstFile", 0, 0},
                          CorruptCase{"MidChunkOfTheFirstFile", 0, 100 * 8192 + 17},
                          CorruptCase{"LastByteOfTheFirstFile", 0, 1624001},
                          CorruptCase{"KeyboardCok", 1, 428}, CorruptCase{"NewbiggrPix", 2, 3067},
                          CorruptCase{"NewbiggrTxt", 3, 0}, CorruptCase{"SmokePix", 4, 2082},
                          CorruptCase{"VoodooTxt", 5, 985}, CorruptCase{"Wrec3DfxBat", 6, 23},
                          CorruptCase{"WrecFaqTxt", 7, 8192}, CorruptCase{"DfxFaqTxt", 8, 5923},
                          CorruptCase{"WrecFaqHtm", 9, 19762}),
        ::testing::Bool()),
    [](const auto& i) {
        return std::string(std::get<0>(i.param).name) +
               (std::get<1>(i.param) ? "_OverAnOlderFile" : "_NewFile");
    });

// A wrong entry in the table counts as a wrong file.
TEST_F(Copy, AWrongTableEntryGives2AndInstallsNothing) {
    put_installer(flipped(built_installer(), CRC_TABLE_OFFSET + CRC_MAGIC_LENGTH + 4 * 7 + 2));
    EXPECT_EQ(install(), RESULT_UNPACK_ERROR);
    expect_game_files({});
}

// An installer file whose front part has no table (one made before the
// table, or by another tool): copied as before, unchecked, even a changed byte.
TEST_F(Copy, AFrontPartWithoutTheTableInstallsUnchecked) {
    std::string plain = built_installer();
    ASSERT_EQ(plain.substr(CRC_TABLE_OFFSET, CRC_MAGIC_LENGTH), CRC_TABLE_MAGIC);
    for (uint32_t k = CRC_TABLE_OFFSET; k < PAYLOAD_OFFSET; ++k) plain[k] = 0;
    for (const std::string& bytes : {plain, flipped(plain, payload_start(3) + 5)}) {
        std::filesystem::remove_all(scratch / GAME);
        for (const char* d : {"Data/PixelMap", "Data/Races", "Data/64x48x8/Fonts"})
            scratch.mkdirs(std::string(GAME) + "/" + d);
        put_installer(bytes);
        EXPECT_EQ(install(), RESULT_OK);
        expect_game_files(first(10));
    }
}

}  // namespace
