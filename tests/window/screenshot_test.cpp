// Ctrl+F5's pictures: in the pictures folder by default, in --shots' folder
// (made when missing), never through a name that is taken, and in the
// working directory when the folder cannot be made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#include "window_fixture.h"

using namespace winfix;
namespace fs = std::filesystem;

namespace {

// A table of cases feeds one parameterised test. For each case the test calls `prepare` before the
// launcher starts, since the folders and options must be there by then, and `where` for the path
// to expect. It then presses the keys in the window, compares the saved picture with one from a
// headless run, and calls `also` last. The members are functions of `tmp` because the table is
// built before any fixture, and so any temporary folder, exists.
struct ShotCase {
    const char* name;
    // Prepares folders under `tmp`; the launcher's extra options.
    std::function<std::vector<std::string>(const std::string& tmp)> prepare;
    // Where the picture must go, from `tmp` and the drive's root.
    std::function<std::string(const std::string& tmp, const std::string& root)> where;
    // What else must hold afterwards, given `tmp` and standard error.
    std::function<void(const std::string& tmp, const std::string& err)> also;
};

// GoogleTest prints a failing case's parameter through this; without it the struct would appear as
// a dump of its bytes. It stands in the namespace of ShotCase so that argument-dependent lookup
// finds it.
std::ostream& operator<<(std::ostream& o, const ShotCase& c) { return o << c.name; }

// An ofstream makes no folders, so the parents come first. A file already at `path` is replaced.
void write_file(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

const std::string KEPT = "not a picture\n";

std::vector<ShotCase> cases() {
    return {
        {"ThePicturesFolderOfTheDesktopByDefault",
         [](const std::string& tmp) {
             // `$HOME` goes into the file as it stands, for the launcher to expand. The home
             // folder is made but Bilder is not, so the launcher has to make that too.
             write_file(tmp + "/config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
             fs::create_directories(tmp + "/home");
             return std::vector<std::string>{};
         },
         [](const std::string& tmp, const std::string&) {
             return tmp + "/home/Bilder/3dfxwrec/3dfxwrec-001.png";
         },
         [](const std::string&, const std::string&) {}},
        {"TheShotsFolderMadeWhenMissing",
         [](const std::string& tmp) {
             return std::vector<std::string>{"--shots", tmp + "/shots/nested"};
         },
         [](const std::string& tmp, const std::string&) {
             return tmp + "/shots/nested/3dfxwrec-001.png";
         },
         [](const std::string&, const std::string&) {}},
        {"TheNextNumberPastAPlantedLink",
         [](const std::string& tmp) {
             write_file(tmp + "/elsewhere.txt", KEPT);
             fs::create_directories(tmp + "/shots");
             // The link takes number 001 and its target exists, so a write that followed it would
             // replace KEPT in elsewhere.txt. The picture must go to 002.
             fs::create_symlink(tmp + "/elsewhere.txt", tmp + "/shots/3dfxwrec-001.png");
             return std::vector<std::string>{"--shots", tmp + "/shots"};
         },
         [](const std::string& tmp, const std::string&) { return tmp + "/shots/3dfxwrec-002.png"; },
         [](const std::string& tmp, const std::string&) {
             // The link and what it points to are as they were.
             EXPECT_TRUE(fs::is_symlink(tmp + "/shots/3dfxwrec-001.png"));
             std::ifstream in(tmp + "/elsewhere.txt");
             // The empty braces make the end-of-stream iterator, so the whole file is compared and
             // added text would show as well.
             EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), KEPT);
         }},
        {"TheWorkingDirectoryWhenTheFolderCannotBeMade",
         [](const std::string& tmp) {
             // Under a regular file no folder can be made, not even by root.
             write_file(tmp + "/a-file", KEPT);
             return std::vector<std::string>{"--shots", tmp + "/a-file/shots"};
         },
         [](const std::string&, const std::string& root) { return root + "/3dfxwrec-001.png"; },
         [](const std::string& tmp, const std::string& err) {
             // The failure must be reported even though the picture is saved elsewhere: the test
             // body still waits for the "saved" line with the path under `root`.
             EXPECT_NE(err.find("cannot save the picture in " + tmp + "/a-file/shots"),
                       std::string::npos)
                 << err;
         }},
    };
}

}  // namespace

class Screenshots : public WindowTest, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(Screenshots, GoWhereTheyShouldAndSaySo) {
    const ShotCase& c = GetParam();
    std::map<std::string, Image> want = headless_pictures("wait 30\nsnap title.png\n");
    // Checked before `want["title"]` is used, since operator[] on a map would quietly add an empty
    // picture for a missing key.
    ASSERT_EQ(want.size(), 1u);
    const std::string t = tmp.path();
    std::vector<std::string> args = c.prepare(t);
    args.push_back("--mute");
    const std::string where = c.where(t, root());
    WindowRun w;
    start(w, args);
    expect_screen(w, want["title"], true, 15, "the title screen");
    w.key("ctrl+F5");
    // The newline belongs to what is looked for, so the line must end right after the path.
    const std::string said = "saved the picture as " + where + "\n";
    // Looks every 50 ms, 100 times at most, so about 5 s. The file is read only after the launcher
    // has reported it, not while it may still be being written.
    for (int i = 0; i < 100 && w.err().find(said) == std::string::npos; ++i) usleep(50000);
    EXPECT_NE(w.err().find(said), std::string::npos) << w.err();
    Image shot;
    std::string error;
    ASSERT_TRUE(shot.load_png(where, &error)) << error;
    EXPECT_EQ(differing_pixels(want["title"], shot, {}, true), 0);
    c.also(t, w.err());
    w.close_window();
    EXPECT_EQ(w.wait_exit(10), 5) << w.err();
}

INSTANTIATE_TEST_SUITE_P(Shots, Screenshots, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ShotCase>& i) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, and each must be unique, so a new case needs a name of that
                             // kind.
                             return std::string(i.param.name);
                         });
