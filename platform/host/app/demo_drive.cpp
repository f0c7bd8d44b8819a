#include "demo_drive.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "install_layout.h"
#include "launcher_folder.h"

namespace fs = std::filesystem;

namespace host {

namespace {
// The scratch folder to delete; empty when there is none.
std::string copy;
}

bool copy_demo_drive(std::string* folder, std::string* error) {
    std::string exe = launcher_folder();
    std::string places[] = {exe + "/demo", exe + "/../share/3dfxwrec/demo"};
    std::string from;
    std::error_code ec;
    for (const std::string& p : places)
        if (from.empty() && fs::is_regular_file(p + "/" INSTALLER_NAME, ec) &&
            fs::is_directory(p + "/C", ec))
            from = p;
    if (from.empty()) {
        *error = "no demo drive is found in " + places[0] + " or " + places[1] +
                 ". Build the demo target (cmake --build build --target demo), or reinstall "
                 "3dfxwrec.";
        return false;
    }
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/3dfxwrec-demo-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        *error = "cannot make a scratch folder for the demo (" + pattern +
                 "). Set TMPDIR to "
                 "a writable folder.";
        return false;
    }
    copy = pattern;
    // Entry by entry into the folder made for it: the C++ library of Windows
    // refuses to copy a folder into one that exists.
    for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
        fs::copy(e.path(), fs::path(copy) / e.path().filename(), fs::copy_options::recursive, ec);
        if (ec) break;
    }
    if (ec) {
        *error = "cannot copy the demo drive " + from + " into " + copy + ": " + ec.message() + ".";
        remove_demo_copy();
        return false;
    }
    *folder = copy;
    return true;
}

void remove_demo_copy() {
    if (copy.empty()) return;
    std::error_code ec;
    fs::remove_all(copy, ec);
    copy.clear();
}

}  // namespace host
