#include "session_gen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "install.h"
#include "install_fixture.h"

namespace fs = std::filesystem;

namespace support {

uint64_t Rng::next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
int Rng::below(int n) { return n <= 1 ? 0 : (int)(next() % (uint64_t)n); }
int Rng::range(int lo, int hi) { return lo + below(hi - lo + 1); }
bool Rng::chance(int percent) { return below(100) < percent; }

const char* place_name(Place p) {
    switch (p) {
        case Place::found_on_c: return "game at C:\\Games\\Wreck";
        case Place::renamed_away: return "game renamed to C:\\Games\\Wreck2";
        case Place::on_d: return "game at D:\\Wreck";
        case Place::long_names_on_e: return "game at E:\\Program Files\\Quorvanta\\Wreckovania";
        case Place::fonts_missing: return "C:\\Games\\Wreck without Data\\64x48x8\\Fonts";
        case Place::on_c_and_d: return "games at C:\\Games\\Wreck and D:\\Games\\Wreck";
        case Place::link_inside: return "C:\\Wreck a link to C:\\Games\\Real";
        case Place::link_outside: return "C:\\Games\\Wreck a link out of the drive";
        case Place::count: break;
    }
    return "?";
}

static const char* start_name(Start s) {
    switch (s) {
        case Start::floppy_a: return "A:\\";
        case Start::c_root: return "C:\\";
        case Start::c_download: return "C:\\Download";
        case Start::count: break;
    }
    return "?";
}

// ---------------------------------------------------------------- the script

namespace {

struct Box {
    int x, y, x1, y1;
};
// The dialog's buttons (Install, Exit, Drive, Path) and boxes, where clicks matter.
const Box BUTTONS[4] = {
    {40, 280, 140, 320}, {500, 280, 600, 320}, {40, 100, 200, 120}, {40, 150, 200, 170}};

const char* const EXTENDED[] = {"Up",  "Down", "Left", "Right", "PgUp", "PgDn", "Home", "End",
                                "Ins", "Del",  "F1",   "F2",    "F3",   "F4",   "F5",   "F6",
                                "F7",  "F8",   "F9",   "F10",   "F11",  "F12"};
// Paths worth typing: the game's places in this layout and others, and names
// that the editor or the resolver refuses.
const char* const PATHS[] = {"games\\wreck",
                             "GAMES\\WRECK2",
                             "wreck",
                             "games",
                             "progra~1\\quorva~1\\wrecko~1",
                             "GAMES\\REAL",
                             "games\\wreck\\data",
                             "games\\..\\games\\wreck",
                             "download",
                             "\\\\games\\\\wreck\\",
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"};

std::string key_line(const std::string& name) { return "key " + name + "\n"; }

std::string char_key(char c) { return c == ' ' ? "Space" : std::string(1, c); }

// One keystroke, weighted towards the keys that the screens act on.
std::string random_key(Rng& r) {
    int w = r.below(100);
    if (w < 7) return "Enter";
    if (w < 11) return "Esc";
    if (w < 15) return std::string(1, "iIeExX"[r.below(6)]);
    if (w < 24) return std::string(1, "dDpP"[r.below(4)]);
    if (w < 46) {
        char base = r.chance(50) ? 'a' : 'A';
        return std::string(1, (char)(base + r.below(26)));
    }
    if (w < 52) return std::string(1, (char)('0' + r.below(10)));
    if (w < 59) return "\\";
    if (w < 65) return "Backspace";
    if (w < 67) return "Ctrl+Backspace";
    if (w < 74) return char_key(" .-_:;<=>?@~!/|,'"[r.below(17)]);
    if (w < 75) return "Tab";
    return EXTENDED[r.below((int)(sizeof EXTENDED / sizeof *EXTENDED))];
}

// A printable string for a burst of typing.
std::string random_text(Rng& r, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        int w = r.below(10);
        if (w < 5)
            s += (char)('a' + r.below(26));
        else if (w < 7)
            s += (char)('A' + r.below(26));
        else if (w < 8)
            s += '\\';
        else
            s += (char)r.range(32, 126);
    }
    // `type` keeps spaces, but a line's own end must not swallow them.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.back() = 'q';
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.front() = 'q';
    return s;
}

std::string random_point(Rng& r) {
    int x, y;
    int w = r.below(100);
    if (w < 50) {  // inside or on the edge of a button
        const Box& b = BUTTONS[r.below(4)];
        if (r.chance(15)) {
            x = r.chance(50) ? b.x : b.x1;
            y = r.range(b.y, b.y1);
        } else {
            x = r.range(b.x + 1, b.x1 - 1);
            y = r.range(b.y + 1, b.y1 - 1);
        }
    } else if (w < 92) {
        x = r.range(0, 639);
        y = r.range(0, 349);
    } else {  // off the screen: the driver holds the pointer in its range
        x = r.range(-200, 900);
        y = r.range(-200, 600);
    }
    return "mouse " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

const char* random_button(Rng& r) {
    int w = r.below(10);
    return w < 7 ? "left" : w < 9 ? "right" : "middle";
}

std::string wait_line(int frames) {
    return frames > 0 ? "wait " + std::to_string(frames) + "\n" : "";
}

std::string make_script(Rng& r, const Session& s) {
    std::string sc = "# random session " + std::to_string(s.seed) + ": " + place_name(s.place) +
                     "; installer in " + start_name(s.start) + "; " +
                     (s.mouse ? "mouse driver" : "no mouse driver") + "\n";
    // Most sessions leave the title screen early, so that the dialog, the
    // editors and the copy get their share of the input.
    if (r.chance(75)) {
        sc += wait_line(r.range(2, 30));
        if (s.mouse && r.chance(25))
            sc += "down left\nwait 2\nup left\n";
        else
            sc += key_line(r.chance(60) ? "Enter" : random_key(r));
    }
    // Many go on to Install soon, so that the random part meets the copy
    // (Esc at a random chunk) and the result screen.
    if (r.chance(40)) {
        sc += wait_line(r.range(10, 40));
        if (s.mouse && r.chance(40)) {
            const Box& b = BUTTONS[0];
            int x = r.range(b.x + 1, b.x1 - 1);
            int y = r.range(b.y + 1, b.y1 - 1);
            sc += "mouse " + std::to_string(x) + " " + std::to_string(y) + "\n";
            sc += "down left\n" + wait_line(r.range(0, 8)) + "up left\n";
        } else {
            static const char* const INSTALL_KEYS[] = {"Enter", "i", "I", "PgUp"};
            sc += key_line(INSTALL_KEYS[r.below(4)]);
        }
    }
    int events = r.range(0, 30);
    for (int e = 0; e < events; ++e) {
        int p = r.below(100);
        sc += wait_line(p < 35   ? 0
                        : p < 75 ? r.range(1, 8)
                        : p < 93 ? r.range(9, 40)
                                 : r.range(41, 150));
        int w = r.below(100);
        if (w < 36) {
            sc += key_line(random_key(r));
        } else if (w < 42) {  // a burst that may overflow the 15-key buffer
            if (r.chance(50)) {
                sc += "type " + random_text(r, r.range(1, 30)) + "\n";
            } else {
                for (int k = r.range(5, 24); k > 0; --k) sc += key_line(random_key(r));
            }
        } else if (w < 48) {  // a path that means something to this program
            sc += "type " + std::string(PATHS[r.below((int)(sizeof PATHS / sizeof *PATHS))]) + "\n";
            if (r.chance(60)) sc += key_line("Enter");
        } else if (w < 63) {
            sc += random_point(r);
        } else if (w < 77) {  // a click, often somewhere that counts
            if (r.chance(70)) sc += random_point(r);
            sc += "down left\n" + wait_line(r.range(0, 6)) + "up left\n";
        } else if (w < 81) {
            const char* b = random_button(r);
            sc += std::string("down ") + b + "\n" + wait_line(r.range(0, 20)) + "up " + b + "\n";
        } else if (w < 86) {  // held until later, or until the ending lets go
            sc += std::string("down ") + random_button(r) + "\n";
        } else if (w < 89) {
            sc += std::string("up ") + random_button(r) + "\n";
        } else if (w < 94) {  // a drag (one draw per statement keeps the order fixed)
            sc += "down left\n";
            sc += random_point(r);
            sc += wait_line(r.range(0, 10));
            sc += random_point(r);
            sc += "up left\n";
        } else {
            sc += wait_line(r.range(30, 200));
        }
    }
    // The ending: every button let go, then Esc now and then. Each screen
    // ends on Esc: the title and result screens, the dialog (Exit), the drive
    // editor (drive C), the path editor and the copy (abort). Keys still
    // waiting from the random part are read before them, one a frame or one
    // a chunk at worst, and a full buffer only drops an Esc that comes again.
    sc += "# the ending\nup left\nup right\nup middle\n";
    for (int k = 0; k < 12; ++k) sc += "wait 20\nkey Esc\n";
    return sc;
}

}  // namespace

Session make_session(uint64_t seed) {
    Rng r(seed * 0x2545F4914F6CDD1Dull + 12345);
    Session s;
    s.seed = seed;
    s.mouse = r.chance(70);
    s.place = (Place)r.below((int)Place::count);
    s.start = (Start)r.below((int)Start::count);
    if (r.chance(30)) {
        s.old_files = (uint16_t)r.below(1 << PAYLOAD_FILES);
        if (s.place == Place::fonts_missing) s.old_files &= ~((1u << 2) | (1u << 3));
        if (s.old_files && r.chance(30)) {
            int i;
            do i = r.below(PAYLOAD_FILES);
            while (!(s.old_files & (1u << i)));
            s.readonly_file = i;
        }
    }
    if (r.chance(10)) {
        s.linked_file = r.below(PAYLOAD_FILES);
        if (s.place == Place::fonts_missing && (s.linked_file == 2 || s.linked_file == 3))
            s.linked_file = -1;
        if (s.linked_file >= 0) {
            s.old_files &= (uint16_t) ~(1u << s.linked_file);
            if (s.readonly_file == s.linked_file) s.readonly_file = -1;
        }
    }
    s.script = make_script(r, s);
    return s;
}

// ---------------------------------------------------------------- the layout

Drives drives_of(const Session& s) {
    Drives d;
    d.mapped.push_back({'C', "drives/C"});
    bool d_used = s.place == Place::on_d || s.place == Place::on_c_and_d;
    bool e_used = s.place == Place::long_names_on_e;
    // Some sessions also have drives with nothing of the game on them.
    Rng r(s.seed ^ 0xD81E5);
    if (d_used || r.chance(30)) d.mapped.push_back({'D', "drives/D"});
    if (e_used || r.chance(20)) d.mapped.push_back({'E', "drives/E"});
    switch (s.start) {
        case Start::floppy_a:
            d.mapped.push_back({'A', "drives/A"});
            d.current = 'A';
            d.current_dir = "\\";
            d.cwd = "drives/A";
            break;
        case Start::c_root:
            d.current = 'C';
            d.current_dir = "\\";
            d.cwd = "drives/C";
            break;
        case Start::c_download:
            d.current = 'C';
            d.current_dir = "\\Download";
            d.cwd = "drives/C/Download";
            break;
        case Start::count: break;
    }
    return d;
}

namespace {

void game_dir(const fs::path& dir, bool fonts) {
    fs::create_directories(dir / "Data/PixelMap");
    fs::create_directories(dir / "Data/Races");
    if (fonts) fs::create_directories(dir / "Data/64x48x8/Fonts");
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace

void lay_out(const Session& s, const std::string& folder, const std::string& installer,
             bool hard_link) {
    fs::path root(folder);
    Drives d = drives_of(s);
    for (auto& [letter, dir] : d.mapped) fs::create_directories(root / dir);
    fs::create_directories(root / d.cwd);
    fs::path c = root / "drives/C", outside = root / "outside/Wreck";
    game_dir(outside, true);

    fs::path game;  // where the old files go
    switch (s.place) {
        case Place::found_on_c: game = c / "Games/Wreck"; break;
        case Place::renamed_away: game = c / "Games/Wreck2"; break;
        case Place::on_d:
            fs::create_directories(c / "Games");
            game = root / "drives/D/Wreck";
            break;
        case Place::long_names_on_e:
            fs::create_directories(c / "Games");
            game = root / "drives/E/Program Files/Quorvanta/Wreckovania";
            break;
        case Place::fonts_missing: game = c / "Games/Wreck"; break;
        case Place::on_c_and_d:
            game = c / "Games/Wreck";
            game_dir(root / "drives/D/Games/Wreck", true);
            break;
        case Place::link_inside:
            game = c / "Games/Real";
            fs::create_symlink("Games/Real", c / "Wreck");
            break;
        case Place::link_outside:
            fs::create_directories(c / "Games");
            fs::create_symlink("../../../outside/Wreck", c / "Games/Wreck");
            game = outside;
            break;
        case Place::count: break;
    }
    game_dir(game, s.place != Place::fonts_missing);
    for (int i = 0; i < PAYLOAD_FILES; ++i) {
        if (!(s.old_files & (1u << i))) continue;
        fs::path p = game / payload_host_name(i);
        write_file(p, "an older " + std::string(files[i].name) + "\r\n");
        if (i == s.readonly_file) chmod(p.c_str(), 0444);
    }

    if (s.linked_file >= 0) {
        fs::path own = c / "Own" / fs::path(payload_host_name(s.linked_file)).filename();
        fs::create_directories(own.parent_path());
        write_file(own, "the user's own file\r\n");
        fs::path link = game / payload_host_name(s.linked_file);
        fs::create_symlink(fs::relative(own, link.parent_path()), link);
    }

    // Some game directories hold files of the user's under names that the
    // installer's temporary files have or had: they must stay as they are.
    Rng r(s.seed ^ 0x7E3F5);
    if (r.chance(15)) {
        for (const char* name : {"PATCHNEW.$$$", "patchold.$$$", "WRNEW000.$$$", "WROLD000.$$$"}) {
            write_file(game / name, std::string("the user's ") + name + "\r\n");
            write_file(game / "Data" / name, std::string("the user's ") + name + "\r\n");
        }
        fs::create_symlink("PATCHNEW.$$$", game / "WRNEW001.$$$");
    }

    fs::path target = root / d.cwd / INSTALLER_NAME;
    if (!hard_link || link(installer.c_str(), target.c_str()) != 0)
        fs::copy_file(installer, target);
}

}  // namespace support
