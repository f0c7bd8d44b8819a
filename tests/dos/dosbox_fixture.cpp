#include "dosbox_fixture.h"

#include <gtest/gtest-spi.h>

#include <errno.h>
#include <string.h>
#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "display.h"
#include "install_fixture.h"
#include "run_launcher.h"

namespace fs = std::filesystem;

namespace dostest {

namespace {

constexpr int W = 640, H = 350;

// The pointer's image reaches 16 pixels right and down from its position;
// the rectangle has some room around it for where DOSBox puts a pointer moved
// by the host's.
bool in_pointer(int x, int y, int px, int py) {
    // With px = 320 this covers columns 317 to 338, while the image itself takes 320 to 335.
    return x >= px - 3 && x <= px + 18 && y >= py - 3 && y <= py + 18;
}

// X key names as the launcher's scripts spell them.
std::string script_key(const std::string& x_name) {
    if (x_name == "Return") return "Enter";
    if (x_name == "Escape") return "Esc";
    if (x_name == "space") return "Space";
    if (x_name == "BackSpace") return "Backspace";
    if (x_name == "equal") return "=";
    if (x_name == "semicolon") return ";";
    return x_name;
}

void save_page(const Page& page, const std::string& path) {
    dosbox::Picture p;
    p.w = W;
    p.h = H;
    for (uint8_t c : page) p.rgb.push_back(host::ega_colour_rgb(host::EGA_DEFAULT_PALETTE[c & 15]));
    // An empty page, from a snapshot that could not be loaded, has too few pixels for the
    // picture's size and leaves no file.
    if (page.size() == size_t(W * H)) p.save_png(path);
}

}  // namespace

void invert_byte(const std::string& path, uint32_t at) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    char c = 0;
    // A stream needs a seek between reading and writing, and the read has moved the position on by
    // one. If `at` lies past the end, the read fails, the write is then not done, and the check
    // below reports it.
    f.seekg(at);
    f.get(c);
    f.seekp(at);
    f.put(static_cast<char>(~c));
    if (!f) ADD_FAILURE() << "cannot change byte " << at << " of " << path;
}

void with_known_failure(const char* known, const std::function<void()>& body) {
    if (!known) {
        body();
        return;
    }
    ::testing::TestPartResultArray found;
    {
        ::testing::ScopedFakeTestPartResultReporter keep(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &found);
        body();
    }
    std::string failures;
    for (int i = 0; i < found.size(); ++i)
        if (found.GetTestPartResult(i).failed())
            failures += std::string("\n") + found.GetTestPartResult(i).file_name() + ":" +
                        std::to_string(found.GetTestPartResult(i).line_number()) + ": " +
                        found.GetTestPartResult(i).message();
    if (failures.empty())
        ADD_FAILURE() << "this row passes now: the known failure \"" << known
                      << "\" is mended, so take its mark away";
    else
        GTEST_SKIP() << "KNOWN FAILURE: " << known << "; it fails as expected:" << failures;
}

void DosboxTest::SetUp() {
    std::string missing = dosbox::missing_tools();
    // The skip returns from SetUp at once, so the drive copy is not prepared.
    if (!missing.empty())
        GTEST_SKIP() << "not installed: " << missing << " (scripts/deps.sh installs them)";
    DemoTest::SetUp();
}

dosbox::Session& DosboxTest::session(dosbox::Options options) {
    std::string work = tmp / "dosbox";
    fs::create_directories(work);
    fs::copy_file(DOS_SELFTEST, root() + "/SELFTEST.EXE", fs::copy_options::overwrite_existing);
    // DOS's Ctrl+Break checking on, and what is in force before and after.
    options.before = "SELFTEST BREAKON\r\nSELFTEST VECTORS > A:\\BEFORE.TXT";
    options.after = "SELFTEST MODE > A:\\MODE.TXT\r\nSELFTEST VECTORS > A:\\AFTER.TXT";
    // A second call ends the earlier session and destroys it, so references from earlier calls
    // must no longer be used.
    session_ = std::make_unique<dosbox::Session>(work, root(), root() + "/C", options);
    return *session_;
}

std::string DosboxTest::dos_state_change() const {
    std::string before = read_host_file(root() + "/BEFORE.TXT"),
                after = read_host_file(root() + "/AFTER.TXT");
    // Without this check two empty texts would compare equal and pass as an unchanged state.
    if (before.find("break checking 1") == std::string::npos)
        return "no state before the run: " + before;
    if (after != before) return "before the run:\n" + before + "after it:\n" + after;
    return "";
}

std::string DosboxTest::mode_after() const {
    std::string text = read_host_file(root() + "/MODE.TXT");
    return text.substr(0, text.find('\r'));
}

void DosboxTest::open_the_dialog(dosbox::Session& s, const HostPictures& host,
                                 bool capture_console) {
    std::string error;
    // A failed ASSERT leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(s.start("3DFXWREC.EXE", capture_console, &error)) << error;
    ASSERT_TRUE(wait_screen(host.title, STAR_TOLERANCE, 60, "title"));
    ASSERT_TRUE(leave_screen(host.title, STAR_TOLERANCE, "space"));
    ASSERT_TRUE(wait_screen(host.dialog, 0, 30, "dialog"));
}

HostPictures DosboxTest::host_pictures(const Plan& plan) {
    std::string demo = ref_ / "demo";
    fs::remove_all(demo);
    fs::copy(support::demo_dir(), demo, fs::copy_options::recursive);
    if (!plan.game_present) fs::remove_all(demo + "/C/Games/Wreck");
    std::unique_ptr<SmallDisk> disk;
    if (plan.c_bytes) {
        disk = std::make_unique<SmallDisk>(demo + "/C", plan.c_bytes);
        if (!disk->error().empty()) {
            ADD_FAILURE() << disk->error();
            return {};
        }
    }
    if (plan.prepare) {
        plan.prepare(demo + "/C");
        // The host build installs over what the plan laid out with an
        // installer that carries no demo mark, as the DOS build does with any.
        fs::copy_file(unmarked_installer_path(), demo + "/3DfxWrec.exe",
                      fs::copy_options::overwrite_existing);
    }
    if (plan.changed_byte) invert_byte(demo + "/3DfxWrec.exe", plan.changed_byte);
    // The copy (if any) takes well under 400 frames.
    std::string script = "wait 30\nsnap title.png\nkey Space\nwait 30\nsnap dialog.png\n";
    for (const std::string& k : plan.dialog_keys) script += "key " + script_key(k) + "\nwait 10\n";
    script += "snap keyed.png\n";
    for (const std::string& k : plan.more_keys) script += "key " + script_key(k) + "\nwait 10\n";
    script += "wait 400\nsnap result.png\nkey Space\n";
    LauncherResult r = run_launcher({"--drive", "C=" + demo + "/C"}, script, demo);
    EXPECT_EQ(r.exit_code, 0) << "the host run for the reference pictures failed: " << r.err;
    HostPictures p;
    p.title = load_snap(demo + "/title.png");
    p.dialog = load_snap(demo + "/dialog.png");
    p.keyed = load_snap(demo + "/keyed.png");
    p.result = load_snap(demo + "/result.png");
    return p;
}

long DosboxTest::differences(const dosbox::Picture& dos, const Page& ref, int pointer_x,
                             int pointer_y) {
    std::vector<uint8_t> got = dosbox::ega_indices(dos);
    // A picture of the wrong size counts as wholly different, 640 * 350 = 224000 pixels, which is
    // far above the tolerances in use.
    if (got.empty() || ref.size() != got.size()) return long(W) * H;
    long n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (got[size_t(y) * W + x] != ref[size_t(y) * W + x] &&
                !in_pointer(x, y, pointer_x, pointer_y))
                ++n;
    return n;
}

long DosboxTest::pages_apart(const Page& a, const Page& b) {
    if (a.size() != b.size() || a.empty()) return long(W) * H;
    long n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

std::string DosboxTest::failure_path(const std::string& what) const {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = std::string(TEST_BINARY_DIR) + "/dosbox-failures";
    fs::create_directories(dir);
    std::string name = std::string(t->test_suite_name()) + "." + t->name() + "_" + what;
    // Parameterised tests have slashes in their names, which would be taken as folders:
    // Installer/KeyboardInstall becomes Installer_KeyboardInstall.
    for (char& c : name)
        if (c == '/') c = '_';
    return dir + "/" + name;
}

// The copy's bar: install_software fills x 200 to 440 of rows 300 to 304
// from the left as the bytes are copied.
constexpr int BAR_X0 = 200, BAR_X1 = 440, BAR_Y0 = 300, BAR_Y1 = 304;

long DosboxTest::progress_differences(const dosbox::Picture& dos, const Page& ref) {
    std::vector<uint8_t> got = dosbox::ega_indices(dos);
    if (got.empty() || ref.size() != got.size()) return long(W) * H;
    auto at = [](const std::vector<uint8_t>& page, int x, int y) {
        return page[size_t(y) * W + x];
    };
    long n = 0, filled = 0;
    for (int y = 0; y < H; ++y) {
        const bool bar_row = y >= BAR_Y0 && y <= BAR_Y1;
        const uint8_t full = at(ref, BAR_X0, y), empty = at(ref, BAR_X1, y);
        bool filling = true;
        for (int x = 0; x < W; ++x) {
            const uint8_t c = at(got, x, y);
            if (!bar_row || x < BAR_X0 || x > BAR_X1) {
                n += c != at(ref, x, y);
                continue;
            }
            if (filling && c == full && full != empty) {
                ++filled;
                continue;
            }
            filling = false;
            n += c != empty;
        }
    }
    return filled ? n : long(W) * H;
}

bool DosboxTest::wait_progress(const Page& ref, double seconds) {
    return wait_measure([&](const dosbox::Picture& p) { return progress_differences(p, ref); }, ref,
                        0, seconds, "progress");
}

bool DosboxTest::wait_screen(const Page& ref, long tolerance, double seconds,
                             const std::string& what, int pointer_x, int pointer_y) {
    return wait_measure(
        [&](const dosbox::Picture& p) { return differences(p, ref, pointer_x, pointer_y); }, ref,
        tolerance, seconds, what);
}

bool DosboxTest::wait_measure(const std::function<long(const dosbox::Picture&)>& measure,
                              const Page& ref, long tolerance, double seconds,
                              const std::string& what) {
    dosbox::Picture last;
    long diff = -1;
    bool ok = session_->wait_for(
        [&](const dosbox::Picture& p) {
            diff = measure(p);
            return diff <= tolerance;
        },
        seconds, &last);
    if (!ok) {
        std::string base = failure_path(what);
        last.save_png(base + "_dosbox.png");
        save_page(ref, base + "_host.png");
        ADD_FAILURE() << "DOSBox never showed the " << what << " screen of the host run: " << diff
                      << " pixels differ at the end (more than " << tolerance << "); see " << base
                      << "_dosbox.png and _host.png";
    }
    return ok;
}

bool DosboxTest::leave_screen(const Page& ref, long tolerance, const std::string& key) {
    // Up to five presses, with 4 seconds for the screen to change after each. A press that cannot
    // be sent gives false without a failure recorded here, so callers must check the result.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!session_->key(key)) return false;
        if (session_->wait_for(
                [&](const dosbox::Picture& p) { return differences(p, ref) > tolerance; }, 4,
                nullptr))
            return true;
        // The key may have ended the program and DOSBox with it, leaving no window to compare;
        // that counts as having left the screen.
        if (!session_->running()) return true;
    }
    ADD_FAILURE() << "the screen did not end on the key " << key;
    return false;
}

std::vector<std::string> DosboxTest::c_listing() const {
    std::vector<std::string> files;
    for (auto& e : fs::recursive_directory_iterator(root() + "/C")) {
        std::ostringstream s;
        s << fs::relative(e.path(), root() + "/C").string();
        // Folders are listed by name alone. Sizes are compared but contents are not, so a change
        // that keeps a file's length does not show.
        if (e.is_regular_file()) s << " " << e.file_size();
        files.push_back(s.str());
    }
    // Directory iteration has no fixed order, and the tests compare whole listings.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace dostest
