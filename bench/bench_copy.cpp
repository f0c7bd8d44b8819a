// The payload copy through the DOS file services against plain host copies of
// the same ten files with the same 8 KiB chunks, timed in the same run, on the
// same file system, each replacing the files of the run before.
//
// The peer of the goal replaces each file atomically, as a careful copier
// does: a new temporary name, fsync, a rename over the old file, and an fsync
// of each directory once its files are in. That is the durable work that
// install_software does too (which moves the old file aside and removes it
// instead of renaming over it). The second peer rewrites each file in place
// and commits it (fsync): less work, and a power cut can leave a torn file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "bench_drives.h"
#include "dos_fs.h"
#include "ega.h"
#include "install.h"
#include "pc.h"
#include "video.h"

namespace fs = std::filesystem;

namespace {

// The scratch drives, with the peers' folders beside C:.
struct ScratchDrive : BenchDrives {
    ScratchDrive() : BenchDrives(7) {
        for (const char* peer : {"plain", "atomic"}) make_game_dirs(peer);
    }
};

// The host path of payload file i below `dir`, with the host folders' case.
std::string host_target(const fs::path& dir, int i) {
    std::string n = files[i].name;
    const char* subdirs[][2] = {{"DATA\\64X48X8\\FONTS\\", "Data/64x48x8/Fonts/"},
                                {"DATA\\PIXELMAP\\", "Data/PixelMap/"},
                                {"DATA\\RACES\\", "Data/Races/"},
                                {"DATA\\", "Data/"}};
    for (auto& s : subdirs)
        if (n.rfind(s[0], 0) == 0) return (dir / (s[1] + n.substr(strlen(s[0])))).string();
    return (dir / n).string();
}

// `size` bytes from `in` to `out`, read and written 8 KiB at a time.
void copy_bytes(int in, int out, uint32_t size) {
    char buffer[8192];
    for (uint32_t left = size; left != 0;) {
        size_t n = left < sizeof buffer ? left : sizeof buffer;
        if (read(in, buffer, n) != static_cast<ssize_t>(n) ||
            write(out, buffer, n) != static_cast<ssize_t>(n))
            abort();
        left -= static_cast<uint32_t>(n);
    }
}

// Read and write with 8 KiB chunks, straight through host files, each file
// rewritten in place and committed to the disk (fsync) before it is closed.
void plain_copy(const ScratchDrive& d) {
    int in = open((d.root / "A/3DfxWrec.exe").c_str(), O_RDONLY);
    lseek(in, PAYLOAD_OFFSET, SEEK_SET);
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        const std::string target = host_target(d.root / "plain", i);
        int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        copy_bytes(in, out, files[i].size);
        if (fsync(out) != 0) abort();
        close(out);
    }
    close(in);
}

// Each file written with the same 8 KiB chunks under a new temporary name in
// its directory (O_CREAT|O_EXCL), committed (fsync), renamed over the old
// file, and each directory committed (fsync) once its last file has its name,
// so that after a power cut each name holds the old file or the whole new one.
void atomic_copy(const ScratchDrive& d) {
    int in = open((d.root / "A/3DfxWrec.exe").c_str(), O_RDONLY);
    lseek(in, PAYLOAD_OFFSET, SEEK_SET);
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        const std::string target = host_target(d.root / "atomic", i);
        const fs::path dir = fs::path(target).parent_path();
        const std::string temp = (dir / "copy.tmp").string();
        int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (out < 0) abort();
        copy_bytes(in, out, files[i].size);
        if (fsync(out) != 0 || close(out) != 0 || rename(temp.c_str(), target.c_str()) != 0)
            abort();
        if (i + 1 == PAYLOAD_FILES ||
            fs::path(host_target(d.root / "atomic", i + 1)).parent_path() != dir) {
            int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd < 0 || fsync(fd) != 0) abort();
            close(fd);
        }
    }
    close(in);
}

void BM_install_vs_plain_copy(benchmark::State& state) {
    ScratchDrive d;
    host::machine_reset();
    d.map();
    setmode(0x10);
    setega(0);

    // Every timed round replaces the files of the round before, on each side.
    if (install_software('C', "games\\wreck") != RESULT_OK) {
        state.SkipWithError("the copy failed");
        return;
    }
    plain_copy(d);
    atomic_copy(d);

    using clock = std::chrono::steady_clock;
    double install_s = 0, plain_s = 0, atomic_s = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        if (install_software('C', "games\\wreck") != RESULT_OK) {
            state.SkipWithError("the copy failed");
            break;
        }
        auto t1 = clock::now();
        atomic_copy(d);
        auto t2 = clock::now();
        plain_copy(d);
        auto t3 = clock::now();
        install_s += std::chrono::duration<double>(t1 - t0).count();
        atomic_s += std::chrono::duration<double>(t2 - t1).count();
        plain_s += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["install_ms"] = install_s / n * 1e3;
    state.counters["atomic_ms"] = atomic_s / n * 1e3;
    state.counters["atomic_ratio"] = atomic_s > 0 ? install_s / atomic_s : 0;
    state.counters["plain_ms"] = plain_s / n * 1e3;
    state.counters["ratio"] = plain_s > 0 ? install_s / plain_s : 0;
    state.SetBytesProcessed(state.iterations() * (INSTALLER_LENGTH - PAYLOAD_OFFSET));
    host::drives_reset();
}
BENCHMARK(BM_install_vs_plain_copy)->UseManualTime()->Unit(benchmark::kMillisecond);

// The copy into a game directory that holds 100,000 other entries against the
// same copy into one that holds only the game's, each a new run (the drives
// mapped afresh), in the same rounds: a name must not cost a read of the
// whole directory, so the large one should take well under 0.5 s.
void BM_install_large_dir(benchmark::State& state) {
    ScratchDrive d;
    d.make_game_dirs("C/Games/Big");
    constexpr int OTHERS = 100000;
    for (int i = 0; i < OTHERS; ++i) {
        char name[32];
        snprintf(name, sizeof name, "OTHER%06d.DAT", i);
        int fd = open((d.root / "C/Games/Big" / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) abort();
        close(fd);
    }
    host::machine_reset();
    setmode(0x10);
    setega(0);
    auto one_run = [&](const char* path) {
        d.map();
        auto t0 = std::chrono::steady_clock::now();
        const bool ok = install_software('C', path) == RESULT_OK;
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return ok ? s : -1.0;
    };
    // The first copies make the files that later rounds replace.
    if (one_run("games\\wreck") < 0 || one_run("games\\big") < 0) {
        state.SkipWithError("the copy failed");
        return;
    }
    double small_s = 0, large_s = 0;
    for (auto _ : state) {
        const double small = one_run("games\\wreck"), large = one_run("games\\big");
        if (small < 0 || large < 0) {
            state.SkipWithError("the copy failed");
            break;
        }
        small_s += small;
        large_s += large;
        state.SetIterationTime(large);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["small_ms"] = small_s / n * 1e3;
    state.counters["large_ms"] = large_s / n * 1e3;
    state.counters["ratio"] = small_s > 0 ? large_s / small_s : 0;
    state.counters["others"] = OTHERS;
    host::drives_reset();
}
BENCHMARK(BM_install_large_dir)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
