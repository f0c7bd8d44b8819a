// Screenshots into a folder, each under a name of its own (shot_file.h).
#include "screenshot.h"

#include <stdio.h>

#include "png_io.h"
#include "shot_file.h"

namespace host {

namespace {

constexpr int LAST_NUMBER = 999;

// The picture in the first free name of `folder`; *path is where it went.
bool save_in(const std::string& folder, std::string* path, std::string* why) {
    if (!make_folders(folder, why)) return false;
    const uint8_t* png;
    size_t bytes = encode_snapshot_png(&png);
    for (int n = 1; n <= LAST_NUMBER; ++n) {
        char name[32];
        snprintf(name, sizeof name, "3dfxwrec-%03d.png", n);
        *path = folder + "/" + name;
        bool taken;
        if (write_new_file(*path, png, bytes, &taken, why)) return true;
        if (!taken) return false;
    }
    *why = "3dfxwrec-001.png to 3dfxwrec-999.png all exist there; move some away";
    return false;
}

}  // namespace

void save_screenshot(const std::string& folder) {
    std::string path, why, note;
    if (!folder.empty()) {
        if (save_in(folder, &path, &why)) {
            fprintf(stderr, "3dfxwrec: saved the picture as %s\n", path.c_str());
            return;
        }
        note = "cannot save the picture in " + folder + " (" + why + "); ";
    }
    if (save_in(working_directory(), &path, &why))
        fprintf(stderr, "3dfxwrec: %ssaved the picture as %s\n", note.c_str(), path.c_str());
    else
        fprintf(stderr,
                "3dfxwrec: %scannot save the picture in the working directory either (%s). "
                "Make room there, or name a folder with --shots, and press Ctrl+F5 again.\n",
                note.c_str(), why.c_str());
}

}  // namespace host
