#include "bench_drives.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "dos_fs.h"
#include "install.h"

namespace fs = std::filesystem;

BenchDrives::BenchDrives(int step) {
    std::string tmpl = (fs::temp_directory_path() / "3dfxwrec-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    root = tmpl;
    make_game_dirs("C/Games/Wreck");
    fs::create_directories(root / "A");
    std::string image(INSTALLER_LENGTH, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * step);
    int fd = open((root / "A/3DfxWrec.exe").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size()))
        abort();
    close(fd);
}

BenchDrives::~BenchDrives() {
    std::error_code ec;
    fs::remove_all(root, ec);
}

void BenchDrives::make_game_dirs(const fs::path& dir) const {
    for (const char* d : {"Data/PixelMap", "Data/Races", "Data/64x48x8/Fonts"})
        fs::create_directories(root / dir / d);
}

void BenchDrives::map() const {
    std::string error;
    host::drives_reset();
    if (!host::drives_map('C', (root / "C").string(), &error) ||
        !host::drives_map('A', (root / "A").string(), &error) ||
        !host::drives_set_current('A', "\\", &error))
        abort();
}
