// Script parsing and playing.
#include "script.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <sstream>

#include "headless.h"
#include "pc.h"
#include "png_io.h"
#include "run_control.h"
#include "text.h"

namespace host {

const ScriptCommand SCRIPT_COMMANDS[] = {
    {"wait", "N"},      {"key", "NAME"},  {"type", "TEXT"},     {"mouse", "X Y"},
    {"down", "BUTTON"}, {"up", "BUTTON"}, {"snap", "FILE.png"},
};
const size_t SCRIPT_COMMAND_COUNT = sizeof SCRIPT_COMMANDS / sizeof SCRIPT_COMMANDS[0];

uint64_t script_frames_to_us(uint64_t frames) { return (frames * 1000000 + 69) / 70; }

namespace {

// The largest wait, so that frame counts stay far from overflowing: a day.
constexpr uint64_t MAX_WAIT_FRAMES = 70ull * 60 * 60 * 24;

// A decimal integer, optionally negative, and nothing else.
bool parse_int(const std::string& s, long long lo, long long hi, long long* out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// "wait, key, ... and snap", from the table.
std::string command_list() {
    std::vector<std::string> names;
    for (size_t i = 0; i < SCRIPT_COMMAND_COUNT; ++i) names.push_back(SCRIPT_COMMANDS[i].name);
    return join_with_and(names);
}

bool parse_button(const std::string& s, uint16_t* bit) {
    if (s == "left")
        *bit = 1;
    else if (s == "right")
        *bit = 2;
    else if (s == "middle")
        *bit = 4;
    else
        return false;
    return true;
}

}  // namespace

bool parse_script(const std::string& text, const std::string& name, Script* out,
                  std::string* error) {
    Script script;
    script.name = name;
    uint64_t frames = 0;  // frames waited so far
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    auto fail = [&](const std::string& what) {
        *error = name + ":" + std::to_string(line) + ": " + what;
        return false;
    };
    while (std::getline(in, raw)) {
        ++line;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string l = trim(raw);
        if (l.empty() || l[0] == '#') continue;

        size_t sp = l.find_first_of(" \t");
        std::string cmd = l.substr(0, sp);
        // `type` keeps its text as written, spaces included; the others trim.
        std::string rest;
        if (sp != std::string::npos) {
            size_t b = raw.find(cmd) + cmd.size() + 1;
            rest = cmd == "type" ? raw.substr(b) : trim(l.substr(sp + 1));
        }
        ScriptAction a{};
        a.due_us = script_frames_to_us(frames);
        a.line = line;

        if (cmd == "wait") {
            long long n;
            if (!parse_int(rest, 0, (long long)MAX_WAIT_FRAMES, &n))
                return fail("\"wait\" needs a number of frames (0 to " +
                            std::to_string(MAX_WAIT_FRAMES) + "), not \"" + rest + "\"");
            frames += (uint64_t)n;
            continue;
        } else if (cmd == "key") {
            a.kind = ScriptAction::Key;
            if (!key_by_name(rest, &a.key))
                return fail("unknown key \"" + rest + "\"; keys are " + key_names_list());
            script.actions.push_back(a);
        } else if (cmd == "type") {
            if (rest.empty()) return fail("\"type\" needs the text to type");
            a.kind = ScriptAction::Key;
            for (char c : rest) {
                if (!key_for_char(c, &a.key))
                    return fail("\"type\" can only type printable characters");
                script.actions.push_back(a);
            }
        } else if (cmd == "mouse") {
            std::istringstream xy(rest);
            std::string xs, ys, extra;
            xy >> xs >> ys >> extra;
            long long x, y;
            if (!parse_int(xs, -32768, 32767, &x) || !parse_int(ys, -32768, 32767, &y) ||
                !extra.empty())
                return fail("\"mouse\" needs two whole numbers, X and Y, not \"" + rest + "\"");
            a.kind = ScriptAction::MouseTo;
            a.x = (int)x;
            a.y = (int)y;
            script.actions.push_back(a);
        } else if (cmd == "down" || cmd == "up") {
            if (!parse_button(rest, &a.button))
                return fail("\"" + cmd + "\" needs left, right or middle, not \"" + rest + "\"");
            a.kind = cmd == "down" ? ScriptAction::ButtonDown : ScriptAction::ButtonUp;
            script.actions.push_back(a);
        } else if (cmd == "snap") {
            if (rest.empty()) return fail("\"snap\" needs the name of the PNG file to write");
            a.kind = ScriptAction::Snap;
            a.file = rest;
            script.actions.push_back(a);
        } else {
            return fail("unknown command \"" + cmd + "\"; the commands are " + command_list());
        }
    }
    script.end_us = script_frames_to_us(frames);
    *out = std::move(script);
    return true;
}

bool load_script(const std::string& path, Script* out, std::string* error) {
    std::string text;
    return read_small_text(path, "script", SCRIPT_LINE_LIMIT, SCRIPT_SIZE_LIMIT, &text, error) &&
           parse_script(text, path, out, error);
}

void ScriptPlayer::run_next() {
    const ScriptAction& a = script_.actions[next_++];
    switch (a.kind) {
        case ScriptAction::Key:
            if (!kb_push(a.key.ascii, a.key.scan))
                fprintf(stderr, "%s:%d: the key buffer was full, a keystroke was dropped\n",
                        script_.name.c_str(), a.line);
            break;
        case ScriptAction::MouseTo: mouse_move_to(a.x, a.y); break;
        case ScriptAction::ButtonDown: mouse_set_buttons(mouse_state().buttons | a.button); break;
        case ScriptAction::ButtonUp: mouse_set_buttons(mouse_state().buttons & ~a.button); break;
        case ScriptAction::Snap: {
            std::string error;
            if (!write_snapshot_png(a.file, &error))
                abort_run(script_.name + ":" + std::to_string(a.line) + ": " + error,
                          EXIT_SNAPSHOT_FAILED);
            break;
        }
    }
}

}  // namespace host
