// The test for a game directory and the search over drives C, D and E.
#include <gtest/gtest.h>

#include <filesystem>

#include "dos_fs.h"
#include "install.h"
#include "install_fixture.h"

namespace {

class Search : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        std::filesystem::remove_all(scratch / "C/Games");  // each test places its own
        queries_before = host::files_attr_queries().size();
    }

    // A complete game directory at host folder `dir` (relative to the scratch folder).
    void game_at(const std::string& dir) {
        for (const char* d : {"Data/PixelMap", "Data/Races", "Data/64x48x8/Fonts"})
            scratch.mkdirs(dir + "/" + d);
    }

    std::vector<std::string> queries() const {
        const auto& log = host::files_attr_queries();
        return std::vector<std::string>(log.begin() + static_cast<long>(queries_before), log.end());
    }

    // The candidates tested, in order: the probes of DATA, the first of each test.
    std::vector<std::string> candidates() const {
        std::vector<std::string> out;
        for (const std::string& q : queries())
            if (q.size() > 5 && q.compare(q.size() - 5, 5, "\\DATA") == 0)
                out.push_back(q.substr(0, q.size() - 5));
        return out;
    }

    char drive = '?';
    char path[128] = "Undefined";
    size_t queries_before = 0;
};

TEST_F(Search, FindsTheFirstCandidateWithFourQueries) {
    game_at("C/Games/Wreck");
    EXPECT_EQ(search_for_program(&drive, path), 1);
    EXPECT_EQ(drive, 'C');
    EXPECT_STREQ(path, "games\\wreck");
    EXPECT_EQ(queries(),
              (std::vector<std::string>{
                  "C:\\games\\wreck\\DATA", "C:\\games\\wreck\\DATA\\PIXELMAP",
                  "C:\\games\\wreck\\DATA\\RACES", "C:\\games\\wreck\\DATA\\64X48X8\\FONTS"}));
}

TEST_F(Search, TheFirstMatchInTableOrderWins) {
    game_at("C/wreck");
    game_at("C/Quorvnta/Wreck");
    EXPECT_EQ(search_for_program(&drive, path), 1);
    EXPECT_EQ(drive, 'C');
    EXPECT_STREQ(path, "quorvnta\\wreck");
}

TEST_F(Search, AllPathsOfADriveBeforeTheNextDrive) {
    game_at("E/Games/Wreck");                    // the first path, but on E:
    game_at("D/Program Files/Quorvanta/Wreck");  // the seventh path, on D:
    EXPECT_EQ(search_for_program(&drive, path), 1);
    EXPECT_EQ(drive, 'D');
    EXPECT_STREQ(path, "progra~1\\quorva~1\\wreck");
    EXPECT_EQ(candidates().size(), 8u + 7u);
}

TEST_F(Search, FindsTheLastCandidateAs24th) {
    game_at("E/Program Files/Quorvanta/Wreckovania");
    EXPECT_EQ(search_for_program(&drive, path), 1);
    EXPECT_EQ(drive, 'E');
    EXPECT_STREQ(path, "progra~1\\quorva~1\\wrecko~1");
    std::vector<std::string> want;
    for (char d : {'C', 'D', 'E'})
        for (const auto& p : default_paths) want.push_back(std::string(1, d) + ":\\" + p);
    EXPECT_EQ(candidates(), want);
    EXPECT_EQ(queries().back(), "E:\\progra~1\\quorva~1\\wrecko~1\\DATA\\64X48X8\\FONTS");
}

TEST_F(Search, NotFoundLeavesFAndTheLastPath) {
    game_at("C/Games/Elsewhere");
    host::drives_reset();  // D: and E: do not exist at all; C: does
    std::string err;
    ASSERT_TRUE(host::drives_map('C', scratch / "C", &err)) << err;
    queries_before = 0;
    EXPECT_EQ(search_for_program(&drive, path), 0);
    EXPECT_EQ(drive, 'F');
    EXPECT_STREQ(path, "progra~1\\quorva~1\\wrecko~1");
    EXPECT_EQ(candidates().size(), 24u);
}

TEST_F(Search, EachSubdirectoryMustExistAsADirectory) {
    game_at("C/Games/Wreck");
    EXPECT_EQ(is_program_installed_here('C', "games\\wreck"), 1);
    EXPECT_EQ(is_program_installed_here('c', "GAMES\\WRECK"), 1);
    std::filesystem::remove(scratch / "C/Games/Wreck/Data/64x48x8/Fonts");
    EXPECT_EQ(is_program_installed_here('C', "games\\wreck"), 0);
}

// Each of the four subdirectories, the last one too, must be a directory: a
// file of that name fails the test.
TEST_F(Search, ASubdirectoryThatIsAFileFailsTheTest) {
    for (const char* sub : {"Data", "Data/PixelMap", "Data/Races", "Data/64x48x8/Fonts"}) {
        std::filesystem::remove_all(scratch / "C/Other");
        game_at("C/Other");
        std::filesystem::remove_all(scratch / ("C/Other/" + std::string(sub)));
        scratch.write("C/Other/" + std::string(sub), "a file, not a directory");
        EXPECT_EQ(is_program_installed_here('C', "other"), 0) << sub;
    }
}

TEST_F(Search, TheTestStopsAtTheFirstMissingSubdirectory) {
    game_at("C/Games/Wreck");
    std::filesystem::remove_all(scratch / "C/Games/Wreck/Data/PixelMap");
    EXPECT_EQ(is_program_installed_here('C', "games\\wreck"), 0);
    EXPECT_EQ(queries(), (std::vector<std::string>{"C:\\games\\wreck\\DATA",
                                                   "C:\\games\\wreck\\DATA\\PIXELMAP"}));
}

// An empty path gives names with two backslashes in a row, passed on
// unchanged; DOS (as DOSBox runs the DOS build) takes them as one, so a game
// at the root of the drive is found there.
TEST_F(Search, AnEmptyPathIsPassedOnUnchangedAndMeansTheRoot) {
    EXPECT_EQ(is_program_installed_here('C', ""), 0);
    EXPECT_EQ(queries(), std::vector<std::string>{"C:\\\\DATA"});
    game_at("C");
    EXPECT_EQ(is_program_installed_here('C', ""), 1);
    EXPECT_EQ(queries(),
              (std::vector<std::string>{"C:\\\\DATA", "C:\\\\DATA", "C:\\\\DATA\\PIXELMAP",
                                        "C:\\\\DATA\\RACES", "C:\\\\DATA\\64X48X8\\FONTS"}));
}

TEST_F(Search, UnmappedDrivesFailQuietly) {
    EXPECT_EQ(is_program_installed_here('Q', "games\\wreck"), 0);
    EXPECT_EQ(queries().size(), 1u);
}

}  // namespace
