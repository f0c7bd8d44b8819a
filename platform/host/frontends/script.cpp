// Script parsing and playing.
#include "script.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>

#include "headless.h"
#include "pc.h"
#include "png_io.h"
#include "run_control.h"
#include "text.h"

namespace host {

// Rounds up to whole microseconds at 70 frames a second: 1 frame gives 14286, 70 frames give
// exactly 1000000. Callers pass the total of frames, not single waits, so the rounding never adds
// up.
uint64_t script_frames_to_us(uint64_t frames) { return (frames * 1000000 + 69) / 70; }

// What the commands' handlers build: the script so far, the frames waited so
// far, and the action of the line at hand with its due time and line number.
struct ScriptBuild {
    Script script;
    uint64_t frames = 0;
    ScriptAction action{};
};

namespace {

// A decimal integer, optionally negative, and nothing else.
bool parse_int(const std::string& s, long long lo, long long hi, long long* out) {
    // strtoll would read an empty string as 0 with nothing left over, so a missing number has to
    // be refused here.
    if (s.empty()) return false;
    // strtoll reports overflow through errno but does not clear it on success, so an old error
    // would otherwise count as a failure.
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

std::string quoted(const char* s) { return std::string("\"") + s + "\""; }
std::string limits(const ScriptCommand& c) {
    return std::to_string(c.min) + " to " + std::to_string(c.max);
}

bool parse_wait(const ScriptCommand& c, const std::string& arg, ScriptBuild* b, std::string* why) {
    long long n;
    if (!parse_int(arg, c.min, c.max, &n)) {
        *why =
            quoted(c.name) + " needs a number of frames (" + limits(c) + "), not \"" + arg + "\"";
        return false;
    }
    b->frames += (uint64_t)n;
    return true;
}

bool parse_key(const ScriptCommand&, const std::string& arg, ScriptBuild* b, std::string* why) {
    b->action.kind = ScriptAction::Key;
    if (!key_by_name(arg, &b->action.key)) {
        *why = "unknown key \"" + arg + "\"; keys are " + key_names_list();
        return false;
    }
    b->script.actions.push_back(b->action);
    return true;
}

bool parse_type(const ScriptCommand& c, const std::string& arg, ScriptBuild* b, std::string* why) {
    if (arg.empty()) {
        *why = quoted(c.name) + " needs the text to type";
        return false;
    }
    b->action.kind = ScriptAction::Key;
    for (char ch : arg) {
        if (!key_for_char(ch, &b->action.key)) {
            *why = quoted(c.name) + " can only type printable characters";
            return false;
        }
        b->script.actions.push_back(b->action);
    }
    return true;
}

bool parse_mouse(const ScriptCommand& c, const std::string& arg, ScriptBuild* b, std::string* why) {
    std::istringstream xy(arg);
    std::string xs, ys, extra;
    xy >> xs >> ys >> extra;
    long long x, y;
    if (!parse_int(xs, c.min, c.max, &x) || !parse_int(ys, c.min, c.max, &y) || !extra.empty()) {
        *why = quoted(c.name) + " needs two whole numbers, X and Y (" + limits(c) + "), not \"" +
               arg + "\"";
        return false;
    }
    b->action.kind = ScriptAction::MouseTo;
    b->action.x = (int)x;
    b->action.y = (int)y;
    b->script.actions.push_back(b->action);
    return true;
}

bool parse_button(const ScriptCommand& c, const std::string& arg, ScriptBuild* b,
                  std::string* why) {
    static const struct {
        const char* name;
        uint16_t bit;
    } buttons[] = {{"left", 1}, {"right", 2}, {"middle", 4}};
    for (const auto& button : buttons)
        if (arg == button.name) {
            b->action.kind =
                strcmp(c.name, "down") == 0 ? ScriptAction::ButtonDown : ScriptAction::ButtonUp;
            b->action.button = button.bit;
            b->script.actions.push_back(b->action);
            return true;
        }
    *why = quoted(c.name) + " needs left, right or middle, not \"" + arg + "\"";
    return false;
}

bool parse_snap(const ScriptCommand& c, const std::string& arg, ScriptBuild* b, std::string* why) {
    if (arg.empty()) {
        *why = quoted(c.name) + " needs the name of the PNG file to write";
        return false;
    }
    b->action.kind = ScriptAction::Snap;
    b->action.file = arg;
    b->script.actions.push_back(b->action);
    return true;
}

// The largest wait, so that frame counts stay far from overflowing: a day.
constexpr long long MAX_WAIT_FRAMES = 70ll * 60 * 60 * 24;

}  // namespace

const ScriptCommand SCRIPT_COMMANDS[] = {
    {"wait", "N", 0, MAX_WAIT_FRAMES, false, parse_wait},
    {"key", "NAME", 0, 0, false, parse_key},
    {"type", "TEXT", 0, 0, true, parse_type},
    {"mouse", "X Y", -32768, 32767, false, parse_mouse},
    {"down", "BUTTON", 0, 0, false, parse_button},
    {"up", "BUTTON", 0, 0, false, parse_button},
    {"snap", "FILE.png", 0, 0, false, parse_snap},
};
const size_t SCRIPT_COMMAND_COUNT = sizeof SCRIPT_COMMANDS / sizeof SCRIPT_COMMANDS[0];

const ScriptCommand* script_command(const std::string& name) {
    for (const ScriptCommand& c : SCRIPT_COMMANDS)
        if (name == c.name) return &c;
    return nullptr;
}

namespace {

// "wait, key, ... and snap", from the table.
std::string command_list() {
    std::vector<std::string> names;
    for (size_t i = 0; i < SCRIPT_COMMAND_COUNT; ++i) names.push_back(SCRIPT_COMMANDS[i].name);
    return join_with_and(names);
}

}  // namespace

bool parse_script(const std::string& text, const std::string& name, Script* out,
                  std::string* error) {
    ScriptBuild b;
    b.script.name = name;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string l = trim(raw);
        if (l.empty() || l[0] == '#') continue;

        size_t sp = l.find_first_of(" \t");
        std::string cmd = l.substr(0, sp);
        const ScriptCommand* c = script_command(cmd);
        std::string why;
        if (!c) {
            why = "unknown command \"" + cmd + "\"; the commands are " + command_list();
        } else {
            std::string arg;
            if (sp != std::string::npos) {
                size_t from = raw.find(cmd) + cmd.size() + 1;
                arg = c->keeps_spaces ? raw.substr(from) : trim(l.substr(sp + 1));
            }
            b.action = ScriptAction{};
            b.action.due_us = script_frames_to_us(b.frames);
            b.action.line = line;
            if (c->parse(*c, arg, &b, &why)) continue;
        }
        *error = name + ":" + std::to_string(line) + ": " + why;
        return false;
    }
    b.script.end_us = script_frames_to_us(b.frames);
    *out = std::move(b.script);
    return true;
}

bool load_script(const std::string& path, Script* out, std::string* error) {
    std::string text;
    return read_small_text(path, "script", SCRIPT_LINE_LIMIT, SCRIPT_SIZE_LIMIT, &text, error) &&
           parse_script(text, path, out, error);
}

void ScriptPlayer::run_next() {
    // Needs an action left, which callers check first. The position moves on before the action
    // runs, so one that throws is not played again.
    const ScriptAction& a = script_.actions[next_++];
    switch (a.kind) {
        case ScriptAction::Key:
            if (!kb_push(a.key.ascii, a.key.scan))
                fprintf(stderr, "%s:%d: the key buffer was full, a keystroke was dropped\n",
                        script_.name.c_str(), a.line);
            break;
        case ScriptAction::MouseTo: mouse_move_to(a.x, a.y); break;
        // Changes one bit and keeps the other buttons: left (1) then right (2) down gives 3, and
        // left up leaves 2.
        case ScriptAction::ButtonDown: mouse_set_buttons(mouse_state().buttons | a.button); break;
        case ScriptAction::ButtonUp: mouse_set_buttons(mouse_state().buttons & ~a.button); break;
        case ScriptAction::Snap: {
            std::string error;
            // A failed snapshot ends the run by an exception through the caller, unlike a dropped
            // keystroke, which is only reported.
            if (!write_snapshot_png(a.file, &error))
                abort_run(script_.name + ":" + std::to_string(a.line) + ": " + error,
                          EXIT_SNAPSHOT_FAILED);
            break;
        }
    }
}

}  // namespace host
