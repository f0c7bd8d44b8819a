#include "install_fixture.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "chunk_hook.h"
#include "dos_fs.h"
#include "install.h"
#include "pc.h"

namespace fs = std::filesystem;

const std::string& built_installer() {
    static const std::string bytes = read_host_file(TEST_BINARY_DIR "/3DfxWrec.exe");
    return bytes;
}

const std::string& unmarked_installer_path() {
    static const std::string path = UNMARKED_INSTALLER;
    return path;
}

// The payload files lie back to back in table order, so file 2 starts at PAYLOAD_OFFSET +
// files[0].size + files[1].size.
std::string payload_slice(const std::string& installer, int i) {
    uint32_t offset = PAYLOAD_OFFSET;
    for (int k = 0; k < i; ++k) offset += files[k].size;
    return installer.substr(offset, files[i].size);
}

std::string payload_host_name(int i) {
    std::string n = files[i].name;
    const char* dirs[][2] = {{"DATA\\64X48X8\\FONTS\\", "Data/64x48x8/Fonts/"},
                             {"DATA\\PIXELMAP\\", "Data/PixelMap/"},
                             {"DATA\\RACES\\", "Data/Races/"},
                             {"DATA\\", "Data/"}};
    for (auto& d : dirs) {
        if (n.compare(0, strlen(d[0]), d[0]) == 0) return d[1] + n.substr(strlen(d[0]));
    }
    return n;
}

void DriveFixture::SetUp() {
    host::drives_reset();
    scratch.mkdirs("C");
    std::string err;
    ASSERT_TRUE(host::drives_map('C', scratch / "C", &err)) << err;
    ASSERT_TRUE(host::drives_set_current('C', "\\", &err)) << err;
}

void DriveFixture::TearDown() { host::drives_reset(); }

void InstallFixture::SetUp() {
    host::machine_reset();
    host::drives_reset();
    for (const char* d : {"A", "C", "D", "E"}) scratch.mkdirs(d);
    for (const char* d : {"Data/PixelMap", "Data/Races", "Data/64x48x8/Fonts"})
        scratch.mkdirs(std::string(GAME) + "/" + d);
    ASSERT_EQ(built_installer().size(), INSTALLER_LENGTH) << "build the installer file first";
    put_installer(built_installer());
    std::string err;
    for (char d : {'A', 'C', 'D', 'E'})
        ASSERT_TRUE(host::drives_map(d, scratch / std::string(1, d), &err)) << err;
    ASSERT_TRUE(host::drives_set_current('A', "\\", &err)) << err;
}

void InstallFixture::TearDown() {
    // The hook is global and may refer to objects of the finished test, so it must not outlive it.
    set_chunk_hook(nullptr);
    host::drives_reset();
}

void InstallFixture::put_installer(const std::string& bytes) {
    installer = bytes;
    scratch.write("A/3DfxWrec.exe", bytes);
}
