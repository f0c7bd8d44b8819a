// Runs of the DOS build of 3DfxWrec.exe in DOSBox, side by side with headless
// runs of the host build on the same drive layout: the host's snapshots are
// the reference pictures of each screen.
#pragma once
#include <gtest/gtest.h>

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dosbox_session.h"
#include "run_fixture.h"
#include "small_disk.h"

namespace dostest {

using Page = support::Page;  // 640x350 EGA colour indices

// What a run does at each screen, the same on the host and in DOSBox: a key
// ends the title screen, `dialog_keys` go to the dialog (X key names, e.g.
// "Return", "Escape", "p"), then `more_keys`, and a key ends the result screen.
struct Plan {
    std::vector<std::string> dialog_keys;
    std::vector<std::string> more_keys;
    bool game_present = true;
    uint64_t c_bytes = 0;  // C: on a tmpfs of this size (0: no tmpfs)
    std::function<void(const std::string&)> prepare =
        nullptr;                // changes the C folder before the run
    uint32_t changed_byte = 0;  // when not 0: this byte of 3DfxWrec.exe is inverted
};

// Inverts the byte at offset `at` of the file `path`, keeping its length.
void invert_byte(const std::string& path, uint32_t at);

// Host snapshots of one run: after the dialog_keys comes `keyed` (empty when
// the run could not take them).
struct HostPictures {
    Page title, dialog, keyed, result;
};

// The star fields of the title and result screens differ between the two
// runs: up to 64 stars each, a pixel a star.
constexpr long STAR_TOLERANCE = 200;

// The DOS pointer's place when no one moves it (main puts it there).
constexpr int POINTER_X = 320, POINTER_Y = 175;

// Runs `body`. Where `known` names a fault that is known and not mended yet,
// what `body` finds wrong is reported, with the fault's name, as a skip that
// ctest lists; a `body` that finds nothing wrong fails, so that the mark goes
// once the fault is mended. With `known` null, `body` simply runs.
void with_known_failure(const char* known, const std::function<void()>& body);

class DosboxTest : public support::DemoTest {
protected:
    void SetUp() override;

    // A DOSBox session on this test's copy of the demo drive: A: is the folder
    // that holds 3DfxWrec.exe (current), C: its C folder. Once the program has
    // ended, SELFTEST writes the video mode to A:\MODE.TXT; before and after
    // the program it writes the vectors and the Ctrl+Break checking in force.
    dosbox::Session& session(dosbox::Options options = {});
    // The video mode after the program ended, from MODE.TXT ("" if missing).
    std::string mode_after() const;
    // "" when the program left the Ctrl+Break and critical-error vectors and
    // DOS's Ctrl+Break checking (on) as they were before it ran, else what changed.
    std::string dos_state_change() const;

    // Runs the host launcher through title, dialog and result screen as `plan`
    // says, on a separate copy of the demo drive, and returns its snapshots.
    HostPictures host_pictures(const Plan& plan);

    // Pixels where a DOSBox picture and a reference differ, leaving out the
    // rectangle of the DOS mouse pointer at (pointer_x, pointer_y): DOSBox's
    // driver draws it into display memory, and the host model's pointer is not
    // part of its picture.
    static long differences(const dosbox::Picture& dos, const Page& ref, int pointer_x = POINTER_X,
                            int pointer_y = POINTER_Y);

    // Pixels where a DOSBox picture of the copy and the host's picture `ref`
    // of it differ: outside the progress bar every pixel must be the same;
    // in each row of the bar, pixels of the host's filled colour (ref's at the
    // bar's left end) from the left, then the host's empty colour (at its
    // right end). A picture whose bar shows no progress at all differs in
    // every pixel, so that the filled colour is always compared.
    static long progress_differences(const dosbox::Picture& dos, const Page& ref);
    // Waits for the copy's progress screen of the host picture `ref`, part-way.
    bool wait_progress(const Page& ref, double seconds);
    // Pixels where two host pictures differ (all when one is missing).
    static long pages_apart(const Page& a, const Page& b);

    // Waits for a picture that differs from `ref` in at most `tolerance`
    // pixels (the star fields of the title and result screens differ);
    // false on the time limit, with both pictures saved for a look.
    bool wait_screen(const Page& ref, long tolerance, double seconds, const std::string& what,
                     int pointer_x = POINTER_X, int pointer_y = POINTER_Y);
    // Presses `key` until the screen stops matching `ref` (the press may come
    // before the screen reads keys); false if it never does.
    bool leave_screen(const Page& ref, long tolerance, const std::string& key);

    // Starts 3DFXWREC.EXE in `s` (its console captured when asked), waits
    // for the title screen of `host`, leaves it with a key and waits for the
    // dialog. Fails the test where a screen does not come.
    void open_the_dialog(dosbox::Session& s, const HostPictures& host, bool capture_console);

    // The files below the copy's C folder, with their sizes.
    std::vector<std::string> c_listing() const;

    // The path of the pictures saved for a failure: dosbox-failures/<test>_<what>.png.
    std::string failure_path(const std::string& what) const;

private:
    // Waits until `measure` of a picture comes to `tolerance` or less; false
    // on the time limit, with the last picture and `ref` saved for a look.
    bool wait_measure(const std::function<long(const dosbox::Picture&)>& measure, const Page& ref,
                      long tolerance, double seconds, const std::string& what);

    std::unique_ptr<dosbox::Session> session_;
    ScratchDir ref_;
};

}  // namespace dostest
