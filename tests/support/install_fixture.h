// Fixtures for the file-service and installer tests: drives on scratch
// folders, and one that lays out drives with a game directory and the installer file.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "scratch_dir.h"

// The installer file that the build made (build/3DfxWrec.exe).
const std::string& built_installer();

// The installer file built without the demo mark (build/unmarked/3DfxWrec.exe,
// or the installer itself in a build of the real files): the same program and
// payload, which the launcher lets replace a game's older files.
const std::string& unmarked_installer_path();

// The bytes of payload file i (0..9) as the installer file holds them.
std::string payload_slice(const std::string& installer, int i);

// Host name of payload file i below the game directory: the table name with
// '/' between components, and the subdirectories in the case the fixture
// creates them (Data/PixelMap, ...).
std::string payload_host_name(int i);

// Drive C mapped onto folder C of a scratch folder, C:\ current.
class DriveFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string c(const std::string& rel) const { return scratch / ("C/" + rel); }

    ScratchDir scratch;
};

// Drives C, D and E mapped onto folders C, D and E of a scratch folder, and
// the current directory A:\ holding a copy of the built installer file.
// Games/Wreck on C: is a complete game directory (Data, Data/PixelMap,
// Data/Races, Data/64x48x8/Fonts) unless a test removes parts of it.
class InstallFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the installer file in A:\ by `bytes`.
    void put_installer(const std::string& bytes);
    // The game directory's files, relative to Games/Wreck on C:.
    std::vector<std::string> game_files() const { return scratch.files_below("C/Games/Wreck"); }

    ScratchDir scratch;
    std::string installer;  // the bytes of A:\3DfxWrec.exe
    static constexpr const char* GAME = "C/Games/Wreck";
};
