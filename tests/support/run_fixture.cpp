#include "run_fixture.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "display.h"
#include "dos_fs.h"
#include "ega.h"
#include "ega_adapter.h"
#include "ega_probe.h"
#include "headless.h"
#include "install.h"
#include "install_fixture.h"
#include "install_layout.h"
#include "main.h"
#include "mouse.h"
#include "pc.h"
#include "png_file.h"
#include "run_control.h"
#include "run_launcher.h"
#include "screen_layout.h"
#include "script.h"
#include "video.h"

namespace fs = std::filesystem;

// Must stay outside namespace support: declared inside, it would name another function and the
// call in run_here would not link.
int program_main();

namespace support {

// ---------------------------------------------------------------- in-process screens

void ScreenTest::SetUp() {
    host::machine_reset();
    host::drives_reset();
    mouseok = 0;
    usepage(0);
    run_setup();
}

// The failed assertion on a bad script leaves only this function; the calling test goes on unless
// it checks for the failure.
void ScreenTest::play(const std::string& script) {
    host::Script s;
    std::string error;
    ASSERT_TRUE(host::parse_script(script, "test.script", &s, &error)) << error;
    host::use_headless(s, true);
}

// When the model throws, the rest of f is skipped, so the checks that follow in a test make sense
// only if this returns true.
bool ScreenTest::run(const std::function<void()>& f) {
    try {
        f();
        return true;
    } catch (const host::RunAborted& e) {
        ADD_FAILURE() << "the run did not end by itself: " << e.why;
        return false;
    }
}

// A page takes 80 bytes x 350 rows = 28000 bytes in each plane, which fits below 0x8000, so the
// two pages do not overlap.
static uint16_t page_base(int page) { return page ? 0x8000 : 0x0000; }

uint8_t ScreenTest::px(int x, int y, int page) const {
    return host::ega_probe().pixel(page_base(page), x, y);
}

Page ScreenTest::page(int n) const {
    Page p(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) p[y * W + x] = px(x, y, n);
    return p;
}

int ScreenTest::count(int x1, int y1, int x2, int y2, uint8_t c, int page) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += px(x, y, page) == c;
    return n;
}

// The colour must be set before clearpage, which fills with the current one. It stays set
// afterwards, so a test picks its own colour before it draws.
void ScreenTest::scratch(uint8_t c) {
    usepage(1);
    setcolour(c);
    clearpage();
}

void ScreenTest::back() { usepage(0); }

std::vector<std::pair<int, int>> ScreenTest::differences(int x1, int y1, int x2, int y2,
                                                         const std::vector<uint8_t>& ignore) const {
    std::vector<std::pair<int, int>> d;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            uint8_t a = px(x, y, 0), b = px(x, y, 1);
            // Only page 0 is mapped to background. With 7 in `ignore`, a 7 on page 0 matches a 0
            // on page 1, but a 7 on both pages counts as a difference.
            for (uint8_t c : ignore)
                if (a == c) a = 0;
            if (a != b) d.push_back({x, y});
        }
    return d;
}

Page ScreenTest::load_snap(const std::string& png) {
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    std::string error;
    if (!support::read_png_rgb(png, &rgb, &w, &h, &error) || w != W || h != H) {
        ADD_FAILURE() << "cannot read the snapshot " << png << ": " << error;
        return {};
    }
    // 0xFF marks a pixel whose RGB value matches none of the 16 default colours. As it is no
    // colour index, such a pixel differs from whatever a drawn page holds there.
    Page p(W * H, 0xFF);
    for (int i = 0; i < W * H; ++i) {
        uint32_t v = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
        for (uint8_t c = 0; c < 16; ++c)
            if (host::ega_colour_rgb(host::EGA_DEFAULT_PALETTE[c]) == v) p[i] = c;
    }
    return p;
}

std::vector<std::pair<int, int>> ScreenTest::differences(const Page& a, const Page& b, int x1,
                                                         int y1, int x2, int y2) {
    std::vector<std::pair<int, int>> d;
    // A page of the wrong size, such as the empty one from a failed load_snap, yields one
    // impossible point, so a test that expects no differences cannot pass on it.
    if (a.size() != size_t(W * H) || b.size() != size_t(W * H)) return {{-1, -1}};
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (a[y * W + x] != b[y * W + x]) d.push_back({x, y});
    return d;
}

void ScreenTest::drive_with_game(char letter, const std::string& dir, const std::string& game) {
    fs::create_directories(dir);
    if (!game.empty())
        for (const char* sub : {"DATA/PIXELMAP", "DATA/RACES", "DATA/64X48X8/FONTS"})
            fs::create_directories(dir + "/" + game + "/" + sub);
    std::string error;
    ASSERT_TRUE(host::drives_map(letter, dir, &error)) << error;
}

void draw_expected_result_text(int t) {
    auto centred = [](const screen_line& line) {
        text(int16_t(320 - 4 * int(strlen(line.text))), line.y, line.text);
    };
    usepage(1);
    setcolour(0);
    clearpage();
    if (t == RESULT_OK) {
        setcolour(SUCCESS_COLOUR);
        bigtext(SUCCESS_HEADING_X, SUCCESS_HEADING_Y, SUCCESS_HEADING);
        for (const screen_line& line : success_lines) centred(line);
    } else {
        EXPECT_TRUE(t >= 1 && t <= ERROR_ENTRIES) << "no result screen message for code " << t;
        setcolour(FAILURE_COLOUR);
        for (const screen_line& line : failure_lines) centred(line);
        if (t >= 1 && t <= ERROR_ENTRIES) centred({ERROR_ROW, errors[t - 1]});
    }
    usepage(0);
}

std::string keys(const std::vector<std::string>& names, int frames) {
    std::string s;
    // The wait after each key separates it from the next: keys({"A", "B"}) gives "key A", "wait
    // 3", "key B", "wait 3", each on its own line.
    for (const std::string& n : names) s += "key " + n + "\nwait " + std::to_string(frames) + "\n";
    return s;
}

std::vector<std::string> chars(const std::string& s) {
    std::vector<std::string> v;
    for (char c : s) v.push_back(c == ' ' ? "Space" : std::string(1, c));
    return v;
}

// ---------------------------------------------------------------- files

std::string demo_dir() { return std::string(TEST_BINARY_DIR) + "/demo"; }

// ---------------------------------------------------------------- whole runs

namespace {
std::string lower(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}
}  // namespace

void DemoTest::SetUp() {
    ScreenTest::SetUp();
    ASSERT_TRUE(fs::exists(demo_dir() + "/3DfxWrec.exe"))
        << "the demo drive is missing: build the `demo` target first";
    // Each test gets its own copy, so files that a run installs reach neither the build's demo
    // drive nor another test.
    fs::copy(demo_dir(), root(), fs::copy_options::recursive);
}

void DemoTest::use_unmarked_installer() {
    fs::copy_file(unmarked_installer_path(), root() + "/3DfxWrec.exe",
                  fs::copy_options::overwrite_existing);
}

// Launches within one test share the copied drive, so a second run finds the files that the first
// one left.
LauncherResult DemoTest::launch(const std::string& script, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--drive", "C=" + root() + "/C"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_launcher(args, script, root());
}

int DemoTest::run_here(const std::string& script) {
    host::Script s;
    std::string error;
    // Parsed before the resets, so a bad script returns -1 with the model still as it was.
    if (!host::parse_script(script, "test.script", &s, &error)) {
        ADD_FAILURE() << error;
        return -1;
    }
    // Discards the screen state that SetUp prepared, because program_main does its own setup from
    // power-on.
    host::machine_reset();
    host::drives_reset();
    mouseok = 0;
    // As the launcher does it: C: on the game drive, A: on the folder that
    // holds the installer, current.
    if (!host::drives_map('C', root() + "/C", &error) || !host::drives_map('A', root(), &error) ||
        !host::drives_set_current('A', "\\", &error)) {
        ADD_FAILURE() << error;
        return -1;
    }
    host::use_headless(s, true);
    try {
        return program_main();
    } catch (const host::RunAborted& e) {
        ADD_FAILURE() << "the run did not end by itself: " << e.why;
        return e.exit_code;
    }
}

std::string DemoTest::payload(int i) const {
    static std::string installer;
    // Read once for the whole process and taken from the build's demo drive, not the test's copy,
    // so a run cannot alter the bytes it is compared with.
    if (installer.empty()) installer = read_host_file(demo_dir() + "/3DfxWrec.exe");
    size_t at = PAYLOAD_OFFSET;
    for (int k = 0; k < i; ++k) at += files[k].size;
    // A missing or short installer gives "" here; without the check, substr could throw or return
    // a truncated file.
    if (installer.size() < at + files[i].size) return "";
    return installer.substr(at, files[i].size);
}

std::string DemoTest::installed(int i) const {
    // Host folder names need not have the case of the DOS names.
    std::string want = lower(files[i].name);
    for (char& c : want)
        if (c == '\\') c = '/';
    // With an error code the iterator does not throw: a missing game directory simply ends the
    // search and gives "".
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(game(), ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        std::string rel = fs::relative(it->path(), game()).string();
        if (it->is_regular_file() && lower(rel) == want) return read_host_file(it->path().string());
    }
    return "";
}

int DemoTest::identical_files() const {
    int n = 0;
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        std::string p = payload(i);
        // An unreadable payload and a missing installed file both give "", so the empty case must
        // be excluded or it would count as a match.
        n += !p.empty() && installed(i) == p;
    }
    return n;
}

std::set<std::string> DemoTest::game_files() const {
    std::set<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(game(), ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (it->is_regular_file()) files.insert(fs::relative(it->path(), game()).string());
    return files;
}

std::map<std::string, size_t> DemoTest::leftovers(const std::set<std::string>& before) const {
    std::map<std::string, size_t> left;
    for (const std::string& rel : game_files()) {
        // Files present earlier are skipped by name alone, so a change to their contents does not
        // show up here.
        if (before.count(rel)) continue;
        std::string bytes = read_host_file(game() + "/" + rel);
        bool whole = false;
        for (int i = 0; i < PAYLOAD_FILES && !whole; ++i) {
            std::string name = lower(files[i].name);
            std::replace(name.begin(), name.end(), '\\', '/');
            // Both the name and the bytes must match: a half-written payload file under its final
            // name is a leftover, and so is a complete one under a temporary name.
            whole = lower(rel) == name && bytes == payload(i);
        }
        if (!whole) left[rel] = bytes.size();
    }
    return left;
}

std::string compare_png(const std::string& a, const std::string& b) {
    std::vector<uint8_t> pa, pb;
    int wa, ha, wb, hb;
    std::string error;
    if (!support::read_png_rgb(a, &pa, &wa, &ha, &error)) return "cannot read " + a + ": " + error;
    if (!support::read_png_rgb(b, &pb, &wb, &hb, &error)) return "cannot read " + b + ": " + error;
    if (wa != wb || ha != hb)
        return "sizes differ: " + std::to_string(wa) + "x" + std::to_string(ha) + " and " +
               std::to_string(wb) + "x" + std::to_string(hb);
    long diff = 0;
    int fx = -1, fy = -1;
    for (int y = 0; y < ha; ++y)
        for (int x = 0; x < wa; ++x) {
            size_t o = (size_t(y) * wa + x) * 3;
            if (pa[o] != pb[o] || pa[o + 1] != pb[o + 1] || pa[o + 2] != pb[o + 2]) {
                // The post-increment is zero only at the first difference, which records its
                // position, while every later one still adds to the count.
                if (diff++ == 0) fx = x, fy = y;
            }
        }
    if (diff == 0) return "";
    return std::to_string(diff) + " pixels differ, the first at (" + std::to_string(fx) + ", " +
           std::to_string(fy) + ")";
}

}  // namespace support
