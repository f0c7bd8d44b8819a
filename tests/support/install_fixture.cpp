#include "install_fixture.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "dos_fs.h"
#include "install.h"
#include "pc.h"

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "3dfxwrec-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a scratch folder");
    root_ = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Read-only files are removed too (the folder's permission decides).
    fs::remove_all(root_, ec);
}

void ScratchDir::mkdirs(const std::string& rel) const { fs::create_directories(*this / rel); }

void ScratchDir::write(const std::string& rel, const std::string& bytes) const {
    fs::path p = *this / rel;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string ScratchDir::read(const std::string& rel) const { return read_host_file(*this / rel); }

bool ScratchDir::exists(const std::string& rel) const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(*this / rel, ec));
}

void ScratchDir::set_readonly(const std::string& rel) const {
    chmod((*this / rel).c_str(), 0444);
}

std::vector<std::string> ScratchDir::files_below(const std::string& rel) const {
    std::vector<std::string> out;
    fs::path base = rel.empty() ? fs::path(root_) : fs::path(*this / rel);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (!it->is_directory()) out.push_back(fs::relative(it->path(), base).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string read_host_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string& built_installer() {
    static const std::string bytes = read_host_file(TEST_BINARY_DIR "/3DfxWrec.exe");
    return bytes;
}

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
    host::files_set_write_hook(nullptr);
    host::drives_reset();
}

void InstallFixture::put_installer(const std::string& bytes) {
    installer = bytes;
    scratch.write("A/3DfxWrec.exe", bytes);
}
