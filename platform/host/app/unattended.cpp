// The unattended driver. It keeps virtual time like the headless front-end,
// and it types like a user who looks at the screen: it waits until the
// program is waiting for input (key tests that find nothing, for a few
// frames, with no disk access, delay or sound in between), reads what the
// screen shows with the program's own font, and presses the next key.
//
// The keys: any key at the title screen; in the dialog, once the search has
// finished, Install (Enter) when the game was found, or first the Drive and
// Path editors with --target's letter and path, then Install; Exit (Esc)
// when the dialog says the game is not there; any key at the result screen.
#include "unattended.h"

#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "demo_guard.h"
#include "display.h"
#include "dos_fs.h"
#include "failure_words.h"
#include "game_files.h"
#include "install.h"
#include "install_layout.h"
#include "leftover.h"
#include "outcome_line.h"
#include "ega.h"
#include "frontend.h"
#include "machine_time.h"
#include "key_names.h"
#include "pc.h"
#include "screen_layout.h"
#include "run_control.h"

namespace host {

namespace {

// Waiting for input: at least this many empty key tests over at least this time.
constexpr int IDLE_POLLS = 3;
constexpr uint64_t IDLE_US = 50000;
// The program has not come to the screen that the driver waits for this long
// after the last key (it waits for input elsewhere, or never waits): the run ends.
constexpr uint64_t STUCK_US = 60000000;

// ---------------------------------------------------------------- the screen

// Where the dialog shows its texts, in light cyan on black boxes.
struct Box {
    int x1, y1, x2, y2;
};
constexpr Box DRIVE_BOX = {DIALOG_DRIVE_BOX};
constexpr Box PATH_BOX = {DIALOG_PATH_BOX};
constexpr Box STATUS_BOX = {DIALOG_STATUS_BOX};
// The dialog's labels before the drive letter and the path, without their NUL.
constexpr size_t DRIVE_LABEL_CHARS = sizeof DIALOG_DRIVE_LABEL - 1;
constexpr size_t PATH_LABEL_CHARS = sizeof DIALOG_PATH_LABEL - 1;

// The picture as the user sees it.
class Screen {
public:
    Screen() : px_(SCREEN_W * SCREEN_H) { displayed_frame(px_.data()); }

    // Whether character ch of the font is drawn at (x, y) in colour c: every
    // pixel of the cell is c exactly where the glyph has a dot.
    bool shows_char(int x, int y, uint8_t ch, uint8_t c) const {
        if (x < 0 || y < 0 || x + 8 > SCREEN_W || y + 8 > SCREEN_H) return false;
        uint8_t shown = EGA_DEFAULT_PALETTE[c];
        const uint8_t* glyph = &CHARSET[ch * 8];
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 8; ++k)
                if ((at(x + k, y + r) == shown) != ((glyph[r] & (0x80 >> k)) != 0)) return false;
        return true;
    }

    bool shows(int x, int y, const std::string& s, uint8_t c) const {
        for (size_t i = 0; i < s.size(); ++i)
            if (!shows_char(x + 8 * (int)i, y, (uint8_t)s[i], c)) return false;
        return true;
    }

    // The text centred in box b, as infobox draws it; false when the box
    // shows anything else in the text colour on that row.
    bool box_text(const Box& b, std::string* out) const {
        int y = b.y1 + (b.y2 - b.y1) / 2 - 4;
        uint8_t shown = EGA_DEFAULT_PALETTE[INFOBOX_TEXT_COLOUR];
        for (int n = 0;; ++n) {
            int x0 = b.x1 + ((b.x2 - b.x1) / 2 - 4 * n);
            if (x0 <= b.x1) return false;
            std::string s;
            for (int i = 0; i < n; ++i) {
                int ch = 32;
                while (ch < 127 && !shows_char(x0 + 8 * i, y, (uint8_t)ch, INFOBOX_TEXT_COLOUR))
                    ++ch;
                if (ch == 127) break;
                s += (char)ch;
            }
            if ((int)s.size() != n) continue;
            bool clear = true;
            for (int r = y; r < y + 8 && clear; ++r)
                for (int x = b.x1 + 1; x < b.x2 && clear; ++x)
                    if ((x < x0 || x >= x0 + 8 * n) && at(x, r) == shown) clear = false;
            if (clear) {
                *out = s;
                return true;
            }
        }
    }

    bool box_shows(const Box& b, const std::string& s) const {
        std::string t;
        return box_text(b, &t) && t == s;
    }

private:
    uint8_t at(int x, int y) const { return px_[(size_t)y * SCREEN_W + x]; }
    std::vector<uint8_t> px_;
};

// ---------------------------------------------------------------- the driver

enum class Step {
    title,               // any key
    dialog,              // after the search: Install, Exit or Drive
    drive_editor,        // the target's letter
    dialog_after_drive,  // Path
    path_editor,         // the target's path, a key at a time, then Enter
    dialog_after_path,   // Install or Exit
    result,              // any key
    done,
};

const char* step_name(Step s) {
    switch (s) {
        case Step::title: return "the title screen";
        case Step::dialog: return "the dialog after its search";
        case Step::drive_editor: return "the drive editor";
        case Step::dialog_after_drive: return "the dialog with the new drive";
        case Step::path_editor: return "the path editor";
        case Step::dialog_after_path: return "the dialog with the new path";
        case Step::result: return "the result screen";
        case Step::done: return "the end of the run";
    }
    return "";
}

Keystroke named(const char* name) {
    Keystroke k{};
    key_by_name(name, &k);
    return k;
}

class Unattended : public Frontend {
public:
    void start(const std::optional<Target>& target) {
        *this = Unattended();
        target_ = target;
        if (target) where_ = std::string(1, target->drive) + ":\\" + target->path;
    }

    uint64_t now_us() override { return t_; }
    void spend_us(uint64_t us) override {
        observe();
        t_ += us;
    }
    void wait_until_us(uint64_t t) override {
        observe();
        if (t > t_) t_ = t;
    }
    bool input_may_arrive() override { return step_ != Step::done; }

    bool has_target() const { return target_.has_value(); }
    bool pressed_exit() const { return pressed_exit_; }
    const std::string& where() const { return where_; }

private:
    // Called at every platform call that takes time, with the kind of that call.
    void observe() {
        int waiting = kb_count();
        if (waiting < waiting_) polls_ = 0;  // a key was taken: a new wait begins
        waiting_ = waiting;
        switch (last_call()) {
            case PlatformCall::key_test:
            case PlatformCall::key_read:
                if (waiting == 0) {
                    if (polls_ == 0) idle_since_ = t_;
                    ++polls_;
                }
                break;
            case PlatformCall::delay:
            case PlatformCall::disk_io:
            case PlatformCall::speaker:
            case PlatformCall::console: polls_ = 0; break;
            default: break;
        }
        if (polls_ >= IDLE_POLLS && t_ - idle_since_ >= IDLE_US) {
            polls_ = 0;  // look again after another wait, whatever happens now
            act();
        }
        if (t_ - last_key_us_ >= STUCK_US)
            abort_run("the unattended run waited for " + std::string(step_name(step_)) +
                          ", and the program has not come there in " +
                          std::to_string(STUCK_US / 1000000) + " s of virtual time (it was in a " +
                          platform_call_name(last_call()) + ").",
                      EXIT_STUCK);
    }

    void press(Keystroke k, Step next) {
        kb_push(k.ascii, k.scan);
        waiting_ = kb_count();
        step_ = next;
        last_key_us_ = t_;
    }

    // "C:\GAMES\WRECK" from the dialog's drive and path boxes.
    void note_place(const Screen& s) {
        std::string drive, path;
        if (s.box_text(DRIVE_BOX, &drive) && s.box_text(PATH_BOX, &path) &&
            drive.compare(0, DRIVE_LABEL_CHARS, DIALOG_DRIVE_LABEL) == 0 &&
            drive.size() == DRIVE_LABEL_CHARS + 1 &&
            path.compare(0, PATH_LABEL_CHARS, DIALOG_PATH_LABEL) == 0)
            where_ = drive.substr(DRIVE_LABEL_CHARS) + ":\\" + path.substr(PATH_LABEL_CHARS);
    }

    // The dialog's status once it has tested a directory: 1 found, 0 not, -1 neither.
    static int status(const Screen& s) {
        if (s.box_shows(STATUS_BOX, DIALOG_LOCATED)) return 1;
        if (s.box_shows(STATUS_BOX, DIALOG_NOT_FOUND)) return 0;
        return -1;
    }

    void install_or_exit(int found) {
        if (found) {
            press(named("Enter"), Step::result);
        } else {
            pressed_exit_ = true;
            press(named("Esc"), Step::result);
        }
    }

    void act() {
        Screen s;
        switch (step_) {
            case Step::title: return press(named("Space"), Step::dialog);
            case Step::dialog: {
                int found = status(s);
                if (found < 0) break;
                if (target_) return press(named("D"), Step::drive_editor);
                if (found) note_place(s);
                return install_or_exit(found);
            }
            case Step::drive_editor:
                if (!s.box_shows(DRIVE_BOX, DIALOG_DRIVE_PROMPT)) break;
                {
                    Keystroke k{};
                    key_for_char(target_->drive, &k);
                    return press(k, Step::dialog_after_drive);
                }
            case Step::dialog_after_drive:
                if (status(s) < 0 ||
                    !s.box_shows(DRIVE_BOX, std::string(DIALOG_DRIVE_LABEL) + target_->drive))
                    break;
                typed_ = 0;
                return press(named("P"), Step::path_editor);
            case Step::path_editor: {
                const std::string& t = target_->typed;
                std::string so_far = t.substr(0, typed_);
                for (char& c : so_far)
                    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
                if (!s.shows(PATH_LABEL_X, PATH_Y, PATH_LABEL, INFOBOX_TEXT_COLOUR) ||
                    !s.shows(PATH_TEXT_X, PATH_Y, so_far, INFOBOX_TEXT_COLOUR))
                    break;
                if (typed_ == t.size()) return press(named("Enter"), Step::dialog_after_path);
                Keystroke k{};
                key_for_char(t[typed_++], &k);
                return press(k, Step::path_editor);
            }
            case Step::dialog_after_path: {
                int found = status(s);
                if (found < 0 || !s.box_shows(PATH_BOX, DIALOG_PATH_LABEL + target_->path)) break;
                return install_or_exit(found);
            }
            case Step::result: return press(named("Space"), Step::done);
            case Step::done: break;
        }
    }

    uint64_t t_ = 0;
    std::optional<Target> target_;
    Step step_ = Step::title;
    size_t typed_ = 0;         // characters of the target's path typed so far
    int polls_ = 0;            // empty key tests since the program last did something else
    uint64_t idle_since_ = 0;  // the first of them
    int waiting_ = 0;          // keys in the buffer at the last look
    uint64_t last_key_us_ = 0;
    bool pressed_exit_ = false;  // Exit, because the dialog did not find the game
    std::string where_;          // the game directory, as X:\PATH
};

Unattended& driver() {
    static Unattended u;
    return u;
}

}  // namespace

bool parse_target(const std::string& text, Target* out, std::string* error) {
    auto fail = [&](const std::string& why) {
        *error = "--target " + text + ": " + why;
        return false;
    };
    char d = text.empty() ? 0 : text[0];
    if (d >= 'a' && d <= 'z') d = (char)(d - 32);
    if (text.size() < 3 || d < 'A' || d > 'Z' || text[1] != ':' || text[2] != '\\')
        return fail(
            "write the drive letter, a colon, a backslash and the game's directory, "
            "as in C:\\GAMES\\WRECK.");
    if (d < 'C') return fail("the installer's drive editor offers the drives C: to Z: only.");
    Target t;
    t.drive = d;
    t.typed = text.substr(3);
    if (t.typed.size() > PATH_FULL)
        return fail("the path has " + std::to_string(t.typed.size()) +
                    " characters; the installer's path editor takes at most " +
                    std::to_string(PATH_FULL) + ".");
    size_t name = 0;  // characters of the directory name being typed
    for (size_t i = 0; i < t.typed.size(); ++i) {
        char c = t.typed[i];
        char u = c >= 'a' && c <= 'z' ? (char)(c - 32) : c;
        if (u == '\\') {
            if (name == 0)
                return fail(
                    "an empty directory name (a backslash at the start or two in a "
                    "row): the installer's path editor ignores that backslash.");
            name = 0;
        } else if ((u >= '0' && u <= 'Z') || u == '~') {
            if (++name > PATH_NAME_CHARS)
                return fail("a directory name longer than " + std::to_string(PATH_NAME_CHARS) +
                            " characters: the installer's path editor would put a backslash "
                            "after the eighth.");
        } else {
            char shown[16];
            if (c == ' ')
                snprintf(shown, sizeof shown, "a space");
            else if ((unsigned char)c >= 33 && (unsigned char)c <= 126)
                snprintf(shown, sizeof shown, "'%c'", c);
            else
                snprintf(shown, sizeof shown, "byte %u", (unsigned)(unsigned char)c);
            return fail(std::string("the installer's path editor ignores ") + shown +
                        "; it takes letters, digits, backslashes and : ; < = > ? @ ~ only.");
        }
        t.path += u;
    }
    if (!t.path.empty() && t.path.back() == '\\') t.path.pop_back();
    *out = t;
    return true;
}

void use_unattended(const std::optional<Target>& target) {
    driver().start(target);
    set_frontend(&driver());
}

namespace {

// Whether any drive that the search looks at (C:, D:, E:) is mapped.
bool search_drive_mapped() {
    for (const char* root : {"C:\\", "D:\\", "E:\\"})
        if (!drives_host_path(root).empty()) return true;
    return false;
}

// What a copy that did not install left in `dir`, read from the disk, as the
// end of a sentence that begins "in DIR": "; the game directory is as it
// was." only when no journal stays there. Sets *explained when the words name
// the cause themselves.
std::string after_failure(const std::string& dir, bool* explained) {
    *explained = false;
    if (dir.empty()) return "; the game directory is as it was.";
    // The journal that stopped this run, as the run found it: without a file
    // that blocked it, it is not the installer's, and the run touched nothing.
    const std::string blocking = blocking_file();
    const char left =
        install_why.journal ? (blocking.empty() ? '?' : install_why.journal) : journal_in(dir);
    if (left) {
        *explained = true;
        return left == '?'
                   ? "; the game directory is as it was, but " + unsettled_words(dir, left, "")
                   : "; the game directory is not as it was: " +
                         unsettled_words(dir, left, blocking);
    }
    if (install_why.settled)
        return "; an earlier run's unfinished copy there was undone first, and the game "
               "directory is as it was before that run.";
    return "; the game directory is as it was.";
}

// The outcome's target, files and line, from the code and the ending's first
// words; after a failure, the line says why, unless `explained` (the rest
// says it already): from `failure`, the drives layer's record of the failed
// change, where there is one, else from what the disk shows.
RunOutcome outcome(int code, const std::string& ending, const std::string& rest,
                   const std::string& place, const InstallerFile& installer, bool explained = false,
                   const std::optional<FileFailure>& failure = {}) {
    RunOutcome o;
    o.code = code;
    o.ending = ending;
    o.demo = installer.demo;
    o.dos_target = place;
    if (!place.empty()) o.host_target = drives_host_path(place.c_str());
    std::string line = ending + rest;
    if (!o.host_target.empty()) {
        size_t at = line.find(place);
        if (at != std::string::npos)
            line.insert(at + place.size(), " (host folder " + o.host_target + ")");
    }
    if (!place.empty() && code != EXIT_NOT_FOUND) {
        bool all = code == EXIT_INSTALLED && !installer.has_table;
        std::vector<GameFile> game = check_game_files(place, installer);
        for (const GameFile& f : game)
            if (all || f.state == FileState::patched) o.placed.push_back(f.dos_name);
        const int reason = explained ? 0 : code;  // the code whose reason the line adds
        const bool recorded = failure && failure_explains_copy(*failure);
        // A failed change says why itself; a copy that its check stopped
        // before it wrote anything names the file that stopped it.
        if (reason == EXIT_CREATE_ERROR) {
            const std::string named = blocking_file();
            line += recorded         ? failure_sentence(*failure)
                    : !named.empty() ? blocked_sentence(named)
                                     : " A file could not be created there.";
        } else if (reason == EXIT_UNPACK_ERROR) {
            int damaged = -1;
            for (int i = 0; installer.has_table && damaged < 0 && i < int(game.size()); ++i)
                if (!payload_matches_table(installer, i)) damaged = i;
            const std::string drive = place.substr(0, 2);
            line += damaged >= 0
                        ? " The installer file's copy of " + game[size_t(damaged)].dos_name +
                              " does not match its check table: get the installer again."
                    : install_why.lacked ? room_sentence(drive, install_why.lacked)
                    : recorded           ? failure_sentence(*failure)
                                         : " The disk may be full.";
        }
    }
    if (installer.demo) line += " This was the demo payload, not the patch.";
    o.line = line;
    return o;
}

}  // namespace

int unattended_finish(int program_code, const InstallerFile& installer, bool json) {
    const Unattended& u = driver();
    // Why the copy failed, as the drives layer recorded it, before the
    // outcome's own look at the disk can leave another record.
    const FileFailure* last = files_last_failure();
    const std::optional<FileFailure> failure =
        last ? std::optional<FileFailure>(*last) : std::nullopt;
    // The game directory as the line names it: X:\DIR, or words where the
    // driver did not learn it.
    const std::string dir_in_words =
        u.where().empty() ? std::string("the game directory") : u.where();
    int t = reported_result();
    RunOutcome o;
    if (t < 0 && program_code == 1) {
        o = outcome(EXIT_SELF_CHECK_FAILED, "Not installed: the self-check failed",
                    " (" INSTALLER_NAME
                    " is missing from the current directory or has the wrong "
                    "length).",
                    "", installer);
    } else if (t == RESULT_OK) {
        // An aside that could not be removed leaves the R journal: the patch
        // stands, and the words say what is left.
        const char left = u.where().empty() ? 0 : journal_in(u.where());
        std::string more = INSTALL_COMPLETES(install_why.settled)
                               ? " An earlier run's installation there was completed first."
                               : "";
        if (left)
            more +=
                " Some old files are left: " + unsettled_words(u.where(), left, blocking_file());
        // The disk has the last word: where files do not match the check
        // table, the line says how many do.
        int matching = PAYLOAD_FILES;
        if (installer.has_table && !u.where().empty()) {
            matching = 0;
            for (const GameFile& f : check_game_files(u.where(), installer))
                matching += f.state == FileState::patched;
        }
        o = outcome(EXIT_INSTALLED, "Installed",
                    matching == PAYLOAD_FILES
                        ? ": the patch is in " + dir_in_words + "." + more
                        : ": the installer reports success in " + dir_in_words + ", but only " +
                              std::to_string(matching) +
                              " of the ten files there match the installer file's check table "
                              "(3dfxwrec --verify shows which)." +
                              more,
                    u.where(), installer);
    } else if (t == RESULT_NO_INSTALLER) {
        o = outcome(EXIT_NO_INSTALLER, "Not installed: the installer could not open its own file",
                    " " INSTALLER_NAME ".", "", installer);
    } else if (t == RESULT_UNPACK_ERROR || t == RESULT_CREATE_ERROR) {
        bool explained;
        std::string state = after_failure(u.where(), &explained);
        o = outcome(t == RESULT_UNPACK_ERROR ? EXIT_UNPACK_ERROR : EXIT_CREATE_ERROR,
                    std::string("Not installed: \"") + errors[t - 1] + "\"",
                    " in " + dir_in_words + state, u.where(), installer, explained, failure);
    } else if (t == RESULT_USER_ABORT && u.pressed_exit() && !u.has_target()) {
        o = outcome(EXIT_NOT_FOUND, "Not installed: no game directory was found",
                    search_drive_mapped()
                        ? " on C:, D: or E:. " + search_sentence() +
                              " Name the game's directory with --target X:\\DIR."
                        : " on C:, D: or E:, since none of them is mapped; map the game's drive "
                          "with --drive C=FOLDER.",
                    "", installer);
    } else if (t == RESULT_USER_ABORT && u.pressed_exit()) {
        o = outcome(EXIT_NOT_FOUND, "Not installed: the installer does not find the game",
                    " in " + dir_in_words + ". " + not_the_game_sentence(u.where()), u.where(),
                    installer);
    } else {
        o = outcome(EXIT_UNEXPECTED_RESULT, "Not installed: the installer ended with result code",
                    " " + std::to_string(t) + ".", "", installer);
    }
    print_outcome(o, json);
    return o.code;
}

void unattended_stopped(int exit_code, const InstallerFile& installer, bool json,
                        const SettleReport& settled) {
    const std::string& refused = demo_refused_dir();
    if (exit_code == EXIT_DEMO_REFUSED && !refused.empty()) {
        print_outcome(outcome(exit_code, "Not installed: the demo does not replace files",
                              " in " + refused +
                                  ", which already holds files of the game; nothing was written.",
                              refused, installer),
                      json);
        return;
    }
    const std::string& dir = settled.dir;
    const bool completed = settled.after == 0 && (INSTALL_COMPLETES(settled.before) ||
                                                  (settled.before == 0 && settled.result == 0));
    RunOutcome o;
    if (completed && !dir.empty())
        o = outcome(exit_code, "Installed",
                    ": the patch is in " + dir +
                        "; the run was stopped once every new file was written, and standard "
                        "error says why.",
                    dir, installer);
    else if (settled.after)
        o = outcome(
            exit_code, "Not finished",
            ": the run was stopped before the installer ended, and its copy in " + dir +
                " is not settled: " + unsettled_words(dir, settled.after, settled.blocking) +
                " Standard error says why it stopped.",
            dir, installer, true);
    else
        o = outcome(exit_code, "Not finished",
                    ": the run was stopped before the installer ended; standard error "
                    "says why.",
                    "", installer);
    print_outcome(o, json);
}

}  // namespace host
