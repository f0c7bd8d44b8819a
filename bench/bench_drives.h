// Scratch drives for the benchmarks: a temporary folder with the game
// directory C:\GAMES\WRECK and its subdirectories, and an installer file of
// the right length in the current directory A:\ (without a check table, so
// that all ten files are installed whatever it holds).
#pragma once
#include <filesystem>

struct BenchDrives {
    std::filesystem::path root;

    // The installer's byte i is i * step (the benchmarks differ in it only so
    // that no two share a pattern).
    explicit BenchDrives(int step);
    ~BenchDrives();
    BenchDrives(const BenchDrives&) = delete;
    BenchDrives& operator=(const BenchDrives&) = delete;

    // The game directory's subdirectories below root / dir.
    void make_game_dirs(const std::filesystem::path& dir) const;
    // Maps C: and A: onto their folders, A:\ current, after dropping what
    // was mapped before.
    void map() const;
};
