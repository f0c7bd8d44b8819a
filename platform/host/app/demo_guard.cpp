#include "demo_guard.h"

#include <sys/stat.h>

#include "dos_fs.h"
#include "install_layout.h"
#include "run_control.h"

namespace host {

namespace {

std::string refused;

// The ten targets below `dir` that exist, whatever they are, as DOS names.
std::vector<std::string> existing_targets(const std::string& dir) {
    std::vector<std::string> out;
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        std::string name = dir + "\\" + files[i].name;
        std::string host = drives_host_path(name.c_str());
        struct stat st;
        if (!host.empty() && lstat(host.c_str(), &st) == 0) out.push_back(name);
    }
    return out;
}

}  // namespace

void refuse_demo_over_files(const InstallerFile& installer, const std::string& dir) {
    if (!installer.demo) return;
    std::vector<std::string> there = existing_targets(dir);
    if (there.empty()) return;
    refused = dir;
    std::string host = drives_host_path(dir.c_str());
    std::string more =
        there.size() > 1 ? " and " + std::to_string(there.size() - 1) + " more of the patch's files"
                         : "";
    abort_run(dir + (host.empty() ? "" : " (host folder " + host + ")") + " already holds " +
                  there[0] + more + ", and " + installer.path +
                  " holds the demo payload, stand-in files, not the patch: the demo never "
                  "replaces a file, so nothing was written. To install the patch, name the "
                  "patch's own " INSTALLER_NAME
                  " (the file that the patch came as), or build 3dfxwrec with -DPAYLOAD_DIR "
                  "naming the patch's ten files; to try the demo, run 3dfxwrec --demo.",
              EXIT_DEMO_REFUSED);
}

const std::string& demo_refused_dir() { return refused; }

}  // namespace host
