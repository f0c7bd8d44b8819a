// A headless run loads none of the window's libraries: the window is a module
// (3dfxwrec-window.so) that only a window run opens. The dynamic loader lists
// every object that it opens, at the start and by dlopen, under LD_DEBUG=files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <sstream>

#include "run_fixture.h"

namespace {

// The objects that the loader opened, from its LD_DEBUG=files lines
// ("file=libc.so.6 [0];  needed by ...").
std::set<std::string> opened_objects(const std::string& err) {
    std::set<std::string> files;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        size_t at = line.find("file=");
        if (at == std::string::npos) continue;
        size_t end = line.find_first_of(" [;", at + 5);
        files.insert(line.substr(at + 5, end - at - 5));
    }
    return files;
}

}  // namespace

class Libraries : public support::DemoTest {};

TEST_F(Libraries, AHeadlessRunLoadsNoWindowLibraries) {
    setenv("LD_DEBUG", "files", 1);
    LauncherResult r = launch("wait 30\nkey Enter\nwait 30\nkey Enter\nwait 350\nkey Enter\n");
    unsetenv("LD_DEBUG");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(identical_files(), 10);
    std::set<std::string> files = opened_objects(r.err);
    ASSERT_FALSE(files.empty()) << "the loader listed nothing: " << r.err;
    EXPECT_NE(files.count("libc.so.6"), 0u) << ::testing::PrintToString(files);
    for (const std::string& f : files)
        for (const char* window_part : {"3dfxwrec-window", "SDL", "X11", "xcb", "asound", "pulse"})
            EXPECT_EQ(f.find(window_part), std::string::npos)
                << f << " was loaded; all: " << ::testing::PrintToString(files);
}
