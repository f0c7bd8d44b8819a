// Random sessions of the whole program: a drive layout and a script of keys,
// mouse moves, clicks and pauses, both drawn from one seed, with an ending
// that finishes whatever screen the random part left open.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace support {

// A small, fixed generator (splitmix64), so that a seed means the same
// session on every machine.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t next();
    int below(int n);           // 0..n-1
    int range(int lo, int hi);  // lo..hi
    bool chance(int percent);

private:
    uint64_t s_;
};

// Where the game directory is, or what is wrong with it.
enum class Place : uint8_t {
    found_on_c,       // C:\Games\Wreck
    renamed_away,     // C:\Games\Wreck2: no default path finds it
    on_d,             // D:\Wreck, C: has an empty Games
    long_names_on_e,  // E:\Program Files\Quorvanta\Wreckovania: the last candidate
    fonts_missing,    // C:\Games\Wreck without Data\64x48x8\Fonts
    on_c_and_d,       // C:\Games\Wreck and D:\Games\Wreck
    link_inside,      // C:\Wreck is a link to C:\Games\Real: found through it
    link_outside,     // C:\Games\Wreck is a link out of the drive: not found
    count
};
const char* place_name(Place p);

// Where the installer file lies; that directory is the current one.
enum class Start : uint8_t { floppy_a, c_root, c_download, count };

struct Session {
    uint64_t seed = 0;
    bool mouse = true;
    Place place = Place::found_on_c;
    Start start = Start::floppy_a;
    uint16_t old_files = 0;  // bit i: payload file i already exists with other bytes
    int readonly_file = -1;  // one of the old files that is read-only, or -1
    int linked_file = -1;    // a payload name in the game directory that is a link to a
                             // file of the user's in C:\Own, or -1
    std::string script;      // in the launcher's script language
};

Session make_session(uint64_t seed);

// The layout on the host, below a session folder: drives/<letter>/ for each
// mapped drive and outside/ (never mapped, holds a game directory that must
// stay untouched).
struct Drives {
    std::vector<std::pair<char, std::string>> mapped;  // letter, folder below the session folder
    char current = 'A';
    std::string current_dir = "\\";  // DOS directory on the current drive
    std::string cwd;                 // the host folder of that directory, below the session folder
};
Drives drives_of(const Session& s);

// Lays the session's drives out below `folder`; some sessions' game
// directories also hold user's files named like the installer's temporary files. The installer file is a copy
// of `installer`, or with `hard_link` a hard link to it when the file system
// allows (the program only reads it; the checks see any change).
void lay_out(const Session& s, const std::string& folder, const std::string& installer,
             bool hard_link = false);

}  // namespace support
