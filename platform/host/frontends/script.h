// Input scripts: a text file, one command a line, that types keys and moves
// the mouse at given moments of virtual time and takes snapshots.
//
//   wait N          N frames (1/70 s each) pass before the next command
//   key NAME        one keystroke (see key_names.h)
//   type TEXT       every character of the rest of the line, at once, in order
//   mouse X Y       the pointer moves to (X, Y)
//   down BUTTON     left, right or middle is pressed
//   up BUTTON       ... released
//   snap FILE.png   the displayed picture as a 640x350 PNG, 4 bits a pixel with a
//                   palette of the 16 colours shown
//
// Blank lines and lines starting with # are ignored. SCRIPT_COMMANDS in
// script.cpp is the one list of commands: the parser, its messages and the
// documents follow it. A line may hold SCRIPT_LINE_LIMIT bytes, a script
// SCRIPT_SIZE_LIMIT.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

#include "key_names.h"

namespace host {

constexpr size_t SCRIPT_LINE_LIMIT = 4096;
constexpr size_t SCRIPT_SIZE_LIMIT = 16u << 20;

struct ScriptBuild;  // a script under construction (script.cpp)
struct ScriptCommand {
    const char* name;
    const char* argument;  // as the documents write it, "" for none
    long long min, max;    // the range of each number in the argument; 0, 0 if none
    bool keeps_spaces;     // the argument is the rest of the line as written, not trimmed
    // Adds what the line `name arg` does to the script, or says what is wrong with it.
    bool (*parse)(const ScriptCommand& self, const std::string& arg, ScriptBuild* script,
                  std::string* why);
};
// Every command, in the order that the documents list them: the parser, its
// messages and the documents all follow this table.
extern const ScriptCommand SCRIPT_COMMANDS[];
extern const size_t SCRIPT_COMMAND_COUNT;
// The table's entry of that name, or null.
const ScriptCommand* script_command(const std::string& name);

// Frame k of the script starts at ceil(k * 1,000,000 / 70) us, as the
// adapter's frames do.
uint64_t script_frames_to_us(uint64_t frames);

struct ScriptAction {
    enum Kind : uint8_t { Key, MouseTo, ButtonDown, ButtonUp, Snap };
    Kind kind;
    uint64_t due_us;   // runs once time reaches this
    int line;          // in the script file
    Keystroke key;     // Key
    int x, y;          // MouseTo
    uint16_t button;   // ButtonDown, ButtonUp: the button's bit
    std::string file;  // Snap
};

struct Script {
    std::string name;                   // the file name, for messages; "" for none
    std::vector<ScriptAction> actions;  // in the order of the lines
    uint64_t end_us = 0;                // the due time after the last line
};

// Parses a script; on a bad line returns false with "NAME:LINE: what is wrong".
bool parse_script(const std::string& text, const std::string& name, Script* out,
                  std::string* error);
// Reads and parses the file at `path`: a regular file or a FIFO, read line by
// line within the limits above.
bool load_script(const std::string& path, Script* out, std::string* error);

// Plays a script against the machine, one action at a time.
class ScriptPlayer {
public:
    ScriptPlayer() {}
    explicit ScriptPlayer(Script script) : script_(std::move(script)) {}

    const Script& script() const { return script_; }
    bool actions_left() const { return next_ < script_.actions.size(); }
    uint64_t next_due_us() const { return script_.actions[next_].due_us; }
    // Runs the next action. A snapshot that cannot be written ends the run.
    void run_next();

private:
    Script script_;
    size_t next_ = 0;
};

}  // namespace host
