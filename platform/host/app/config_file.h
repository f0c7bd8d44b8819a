// Remembered settings: the configuration file's `key = value` lines, and the
// drives of a DOSBox configuration's mount lines.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "installer_place.h"

namespace host {

struct Settings {
    std::vector<MappedDrive> drives;
    std::optional<int> scale;
    std::optional<bool> fullscreen;
    std::optional<bool> mute;
    std::optional<std::string> shots_dir;
    std::string installer;        // "" when the file names none
    std::string installer_where;  // "FILE:LINE: " of the installer's line
};

// $XDG_CONFIG_HOME/3dfxwrec/3dfxwrec.conf, or ~/.config/3dfxwrec/3dfxwrec.conf.
std::string default_config_path();

// "~" and "~/..." with $HOME in front.
std::string expand_home(const std::string& path);

// Parses the configuration text; relative folders are taken from `base`, the
// file's own folder. False with "NAME:LINE: what is wrong" on a bad line.
bool parse_config(const std::string& text, const std::string& name, const std::string& base,
                  Settings* out, std::string* error);

// One line of a DOSBox [autoexec] section, as far as mapping goes.
struct MountLine {
    enum Kind { none, mount, refused } kind = none;  // none: not a mount line
    char letter = 0;
    std::string dir;     // ~ expanded; relative as written
    bool cdrom = false;  // -t cdrom: read-only, as DOSBox mounts it
    std::string why;     // refused: what cannot be followed
};
MountLine parse_mount_line(const std::string& line);

// The drives that the mount lines of `text`'s [autoexec] section map, relative
// folders taken from the working directory, as DOSBox does; a CD-ROM mount is
// read-only. A mount line that is not followed, or whose folder is missing
// (DOSBox leaves it out too), is named in *notes, and so is a configuration
// that maps no drive; lines that map no drive (c:, cd, echo) are passed over.
std::vector<MappedDrive> dosbox_mounts(const std::string& text, const std::string& name,
                                       std::vector<std::string>* notes);

// DOSBox's own configuration, when one alone is found in ~/.dosbox/dosbox*.conf
// (Debian's DOSBox writes dosbox-0.74-3.conf) or $XDG_CONFIG_HOME/dosbox/.
// False with a sentence that names the places, or the files found.
bool find_dosbox_conf(std::string* path, std::string* error);

// Reads a configuration file or pipe whole, `kind` naming it in the sentence
// that *error gets ("configuration file", "DOSBox configuration").
bool read_config_text(const std::string& path, const std::string& kind, std::string* out,
                      std::string* error);

}  // namespace host
