#!/usr/bin/env bash
# The Windows launcher's window (GDI, waveOut) under Wine on a virtual X
# display (Xvfb), driven with xdotool through XTest and looked at with xwd:
# the title; the title, dialog and result screens against the headless
# snapshot references; an install by the keyboard, next to the same install
# in the Linux window: the ten files, the exit code and the outcome line;
# Ctrl+F5 into the pictures folder; the default 4:3 window against the Linux
# window's; an install by the mouse, Alt+Enter and back, the click's tones as
# waveOut played them (ALSA's default device is a WAV file here), and a close
# at the result screen; typed keys in the path editor; a close before the
# result screen, without a sound device; Ctrl+C in a run; no display. Wine draws no
# frame without a window manager: the X window is the client area. Its own
# Wine prefix and display.
# Usage: tests/windows/window_runs.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
linux="$(cd "$1" && pwd)"
windows="$(cd "$2" && pwd)"
exe="$windows/3dfxwrec.exe"
refs="$here/../snapshots"
. "$here/checks.sh"
needs_builds window_runs
work="$(mktemp -d /tmp/3dfxwrec-gdi.XXXXXX)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb=""
cleanup() {
    wineserver -k 2> /dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The display: the first free one, which Xvfb names.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"
# The sound: ALSA's default device writes what it is given into a WAV file.
mkdir -p "$work/home" "$work/no-sound"
cat > "$work/home/.asoundrc" << EOF
pcm.!default {
    type file
    slave.pcm "null"
    file "$work/speaker.wav"
    format "wav"
}
EOF
# Without a sound device: no card, and a default device that cannot open.
printf 'pcm.!default { type hw card 99 }\n' > "$work/no-sound/.asoundrc"
# The profile's folders (Pictures among them) link into the test's own home.
HOME="$work/home" wine wineboot -i > /dev/null 2>&1

REST_X=600 REST_Y=60       # where the pointer rests while a screen is looked at
INSTALL_X=90 INSTALL_Y=300 # the Install button's middle
DEMO_TITLE="3DfxWrec: demo payload, not the patch"

# launch NAME HOME LAUNCHER ARGS...: a run in $work/NAME with that HOME (its
# ALSA settings); its standard output, error and exit code go beside it.
launch() {
    local name="$1" home="$2"
    shift 2
    (cd "$work/$name" && c=0 && HOME="$home" "$@" > ../"$name.out" 2> ../"$name.err" || c=$?
        echo "$c" > ../"$name.rc") &
    echo $! > "$work/$name.pid"
}
# window TITLE: the X window of that exact title, once it is there (30 s at most).
window() {
    local id=""
    for _ in $(seq 300); do
        id="$(xdotool search --name "^$1\$" 2> /dev/null | head -1)" && [ -n "$id" ] && break
        sleep 0.1
    done
    echo "$id"
}
# exit_of NAME: the run's exit code once it has ended (20 s at most); else
# "none", and every program of the prefix is ended, so that no window of it
# lies over the next run's.
exit_of() {
    for _ in $(seq 200); do
        [ -s "$work/$1.rc" ] && break
        sleep 0.1
    done
    if [ -s "$work/$1.rc" ]; then
        cat "$work/$1.rc"
    else
        echo none
        wineserver -k 2> /dev/null || true
    fi
}
# shot WINDOW FILE: the window's picture as PNG.
shot() { xwd -id "$1" -silent 2> /dev/null | convert xwd:- "png:$2" 2> /dev/null; }
# plain HOW IN OUT [X Y]: the picture as compared: with HOW "starless" the
# stars' colours (light and dark grey, white) as black, with HOW "exact" as it
# is; and with X Y the place of a pointer whose tip is at (X, Y) black too.
plain() {
    local args=()
    [ "$1" = exact ] || args+=(-fill black -opaque "#AAAAAA" -opaque "#555555" -opaque "#FFFFFF")
    [ $# -lt 5 ] || args+=(-fill black -draw "rectangle $4,$5 $(($4 + 10)),$(($5 + 17))")
    convert "$2" "${args[@]}" "png:$3"
}
# differ A B: how many pixels differ.
differ() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
# screen NAME WINDOW REF HOW [X Y]: waits (20 s at most) until the window
# shows REF, both as plain HOW [X Y] makes them.
screen() {
    local name="$1" id="$2" ref="$3" got="$work/$1-got.png" want="$work/$1-want.png" d=""
    shift 3
    plain "$1" "$ref" "$want" "${@:2}"
    for _ in $(seq 100); do
        shot "$id" "$got" && plain "$1" "$got" "$got" "${@:2}" && d="$(differ "$got" "$want")"
        [ "$d" = 0 ] && break
        sleep 0.2
    done
    local what="$*"
    [ "$d" = 0 ] && pass "$name: the window shows $(basename "$ref") (${what// / at })" ||
        fail "$name: the window differs from $(basename "$ref") (${what// / at }) in ${d:-all} pixels"
}
# pixel FILE X Y: the pixel's colour as RRGGBB.
pixel() { convert "$1[1x1+$2+$3]" -format "%[hex:p{0,0}]" info: 2> /dev/null; }
geometry() { xdotool getwindowgeometry "$1" 2> /dev/null | sed -n 's/.*Geometry: //p'; }
# keys WINDOW KEY...: the keys to the window, given the focus first (no
# window manager gives it), through XTest as from a keyboard.
keys() {
    local id="$1"
    shift
    xdotool windowfocus "$id" 2> /dev/null || true
    for k in "$@"; do
        xdotool key "$k"
        sleep 0.3
    done
}
# The outcome line that a run printed last.
last_line() { tr -d '\r' < "$work/$1.err" | grep '^3dfxwrec: ' | tail -1; }

# The keyboard: the same install in the Linux window, then in Windows'.
for side in linux windows; do
    if [ $side = linux ]; then
        fresh keys-linux
        launch keys-linux "$work/home" "$linux/3dfxwrec" --scale 1 --mute --no-mouse --drive C=C
    else
        fresh keys-windows
        launch keys-windows "$work/home" wine "$exe" --scale 1 --mute --no-mouse --drive C=C
    fi
    id="$(window "$DEMO_TITLE")"
    if [ -z "$id" ]; then
        fail "keys-$side: no window titled \"$DEMO_TITLE\": $(cat "$work/keys-$side.err")"
        continue
    fi
    [ $side = linux ] || {
        [ "$(geometry "$id")" = 640x350 ] && pass "keys-windows: the client area is 640x350 at --scale 1" ||
            fail "keys-windows: the window is $(geometry "$id"), not 640x350"
        pass "keys-windows: the demo's title"
    }
    screen "keys-$side" "$id" "$refs/title.png" starless
    keys "$id" Return
    screen "keys-$side" "$id" "$refs/dialog_found.png" exact
    if [ $side = windows ]; then
        keys "$id" ctrl+F5
        saved=""
        for _ in $(seq 50); do
            saved="$(tr -d '\r' < "$work/keys-windows.err" | sed -n 's/^3dfxwrec: saved the picture as //p')"
            [ -n "$saved" ] && break
            sleep 0.1
        done
        sleep 0.3
        file="$(winepath -u "$saved" 2> /dev/null || true)"
        if [[ "$saved" == */Pictures/3dfxwrec/3dfxwrec-001.png ]] && [ -f "$file" ] &&
            [ "$(differ "$file" "$refs/dialog_found.png")" = 0 ]; then
            pass "keys-windows: Ctrl+F5 saves the dialog in the pictures folder ($saved)"
        else
            fail "keys-windows: Ctrl+F5: \"$saved\": $(tr -d '\r' < "$work/keys-windows.err")"
        fi
    fi
    keys "$id" Return
    screen "keys-$side" "$id" "$refs/success.png" starless
    keys "$id" Return
    c="$(exit_of "keys-$side")"
    [ "$c" = 0 ] && pass "keys-$side: exit code 0" || fail "keys-$side: exit code $c: $(cat "$work/keys-$side.err")"
done
line="$(last_line keys-linux)"
[ "$line" = "$(last_line keys-windows)" ] && [ -n "$line" ] &&
    pass "keys: the same outcome line ($line)" ||
    fail "keys: outcome lines differ: \"$line\" / \"$(last_line keys-windows)\""
diff -r "$work/keys-linux/C" "$work/keys-windows/C" > /dev/null &&
    [ "$(find "$work/keys-windows/C" -type f | wc -l)" = "$(($(find "$linux/demo/C" -type f | wc -l) + 10))" ] &&
    pass "keys: the same ten files installed" ||
    fail "keys: the drives differ: $(diff -rq "$work/keys-linux/C" "$work/keys-windows/C" | head -3)"

# The default window, 640x480 at 4:3: the Windows window scales the dialog
# as the Linux window does, pixel for pixel.
for side in linux windows; do
    fresh "scaled-$side"
    if [ $side = linux ]; then
        launch scaled-linux "$work/home" "$linux/3dfxwrec" --mute --no-mouse --drive C=C
    else
        launch scaled-windows "$work/home" wine "$exe" --mute --no-mouse --drive C=C
    fi
    id="$(window "$DEMO_TITLE")"
    [ -n "$id" ] || {
        fail "scaled-$side: no window: $(cat "$work/scaled-$side.err")"
        continue
    }
    [ "$(geometry "$id")" = 640x480 ] || fail "scaled-$side: the window is $(geometry "$id"), not 640x480"
    sleep 2
    keys "$id" Return
    if [ $side = linux ]; then
        sleep 3
        shot "$id" "$work/scaled-linux.png"
    else
        screen scaled-windows "$id" "$work/scaled-linux.png" exact
    fi
    keys "$id" alt+F4
    [ $side = windows ] || xdotool windowclose "$id" 2> /dev/null || true
    c="$(exit_of "scaled-$side")"
    [ "$c" = 5 ] || fail "scaled-$side: exit code $c after the close: $(cat "$work/scaled-$side.err")"
done
# The mouse and the sound, the installer without the demo mark: its title
# is the program's name. The result screen ends by a close.
rm -f "$work/speaker.wav"
fresh mouse
cp "$linux/unmarked/3DfxWrec.exe" "$work/mouse/3DfxWrec.exe"
launch mouse "$work/home" wine "$exe" --scale 1 --drive C=C
id="$(window 3DfxWrec)"
if [ -z "$id" ]; then
    fail "mouse: no window titled \"3DfxWrec\": $(cat "$work/mouse.err")"
else
    pass "mouse: the title without the demo mark"
    xdotool mousemove --window "$id" 10 10 mousemove --window "$id" "$REST_X" "$REST_Y"
    screen mouse "$id" "$refs/title.png" starless "$REST_X" "$REST_Y"
    xdotool mousemove --window "$id" 300 100 click 1
    xdotool mousemove --window "$id" "$REST_X" "$REST_Y"
    screen mouse "$id" "$refs/dialog_found.png" exact "$REST_X" "$REST_Y"
    # The driver's arrow at the host pointer: its black tip, white inside.
    shot "$id" "$work/arrow.png"
    [ "$(pixel "$work/arrow.png" $REST_X $REST_Y)" = 000000 ] &&
        [ "$(pixel "$work/arrow.png" $((REST_X + 1)) $((REST_Y + 2)))" = FFFFFF ] &&
        pass "mouse: the driver's arrow at the host pointer" ||
        fail "mouse: no arrow at ($REST_X, $REST_Y)"
    # Alt+Enter: the whole screen, then the window as it was.
    keys "$id" alt+Return
    sleep 0.5
    full="$(geometry "$id")"
    keys "$id" alt+Return
    sleep 0.5
    [ "$full" = 1024x768 ] && [ "$(geometry "$id")" = 640x350 ] &&
        pass "mouse: Alt+Enter fills the screen and gives the window back" ||
        fail "mouse: Alt+Enter: $full, then $(geometry "$id")"
    screen mouse "$id" "$refs/dialog_found.png" exact "$REST_X" "$REST_Y"
    xdotool mousemove --window "$id" "$INSTALL_X" "$INSTALL_Y" mousedown 1
    sleep 0.15
    xdotool mouseup 1
    screen mouse "$id" "$refs/success.png" starless "$INSTALL_X" "$INSTALL_Y"
    keys "$id" alt+F4
    c="$(exit_of mouse)"
    closed="${line/a key was pressed/the window was closed}"
    [ "$c" = 0 ] && tr -d '\r' < "$work/mouse.err" | grep -qF "$closed" &&
        pass "mouse: a close at the result screen ends as a key there: exit code 0, \"$closed\"" ||
        fail "mouse: the close at the result screen: exit code $c: $(cat "$work/mouse.err")"
    diff -r "$work/keys-linux/C" "$work/mouse/C" > /dev/null && pass "mouse: the ten files installed" ||
        fail "mouse: the drive differs: $(diff -rq "$work/keys-linux/C" "$work/mouse/C" | head -3)"
    # The click of the pressed button: 3000 Hz for 3 ms, 500 Hz for 5 ms,
    # 1000 Hz for 2 ms, each as long as its delay (which may overrun a little).
    tones="$(python3 "$here/tones.py" "$work/speaker.wav" 2>&1 | tr '\n' ',' || true)"
    if python3 - "$tones" << 'EOF'; then
import sys
tones = [t.split() for t in sys.argv[1].split(",") if t]
want = [(3000, 3), (500, 5), (1000, 2)]
sys.exit(len(tones) != 3 or any(float(h) != w or not (ms - 0.05 <= float(m) <= ms + 1.5)
                                for (h, m), (w, ms) in zip(tones, want)))
EOF
        pass "mouse: waveOut played the click's three tones ($tones)"
    else
        fail "mouse: the tones that waveOut played: $tones"
    fi
fi

# Typed keys into the path editor, as the BIOS gives them: lower case comes
# out upper case, Backspace and Ctrl+Backspace each take a character back, the
# extended Left key is ignored; the picture to expect comes from the same
# keys in a headless run. Then a close before the result screen, without a
# sound device: the run goes on silent with one line that says so, and ends
# with 5.
fresh edited
printf '%s\n' "wait 30" "key Enter" "wait 60" "key p" "wait 10" 'type Games\wreckxy' "wait 30" \
    "key Backspace" "wait 3" "key Ctrl+Backspace" "wait 3" "key Left" "wait 3" "key Enter" \
    "wait 60" "snap edited.png" > "$work/edited.script"
(cd "$work/edited" && "$linux/3dfxwrec" --headless --drive C=C --script ../edited.script > /dev/null 2>&1) || true
[ "$(differ "$work/edited/edited.png" "$refs/dialog_found.png")" != 0 ] ||
    fail "edited: the headless run's edited dialog is the dialog as it was: the keys did nothing"
fresh early
launch early "$work/no-sound" wine "$exe" --scale 1 --drive C=C
id="$(window "$DEMO_TITLE")"
if [ -z "$id" ]; then
    fail "early: no window: $(cat "$work/early.err")"
else
    xdotool mousemove --window "$id" 10 10 mousemove --window "$id" "$REST_X" "$REST_Y"
    screen early "$id" "$refs/title.png" starless "$REST_X" "$REST_Y"
    keys "$id" Return
    screen early "$id" "$refs/dialog_found.png" exact "$REST_X" "$REST_Y"
    keys "$id" p G a m e s backslash w r e c k x y BackSpace ctrl+BackSpace Left Return
    screen early "$id" "$work/edited/edited.png" exact "$REST_X" "$REST_Y"
    keys "$id" alt+F4
    c="$(exit_of early)"
    [ "$c" = 5 ] && tr -d '\r' < "$work/early.err" |
        grep -q '^3dfxwrec: the window was closed before the installer ended; no half-written file was left behind' &&
        pass "early: a close at the dialog ends with 5 and says so" ||
        fail "early: exit code $c: $(cat "$work/early.err")"
    n="$(tr -d '\r' < "$work/early.err" | grep -c '^3dfxwrec: no sound device (.*); the run goes on silent' || true)"
    [ "$n" = 1 ] && pass "early: without a sound device, one line says so and the run goes on" ||
        fail "early: $n lines about the sound device: $(cat "$work/early.err")"
fi

# Ctrl+C (Wine turns SIGINT into the console's Ctrl+C) while the window
# shows the title screen: the run ends as a stopped one, with 130.
fresh stopped
launch stopped "$work/home" wine "$exe" --mute --drive C=C
id="$(window "$DEMO_TITLE")"
pid="$(pgrep -P "$(cat "$work/stopped.pid")" | head -1 || true)"
if [ -z "$id" ] || [ -z "$pid" ]; then
    fail "stopped: no window (or no process): $(cat "$work/stopped.err")"
else
    sleep 1
    kill -INT "$pid"
    c="$(exit_of stopped)"
    [ "$c" = 130 ] && tr -d '\r' < "$work/stopped.err" | grep -q 'interrupted (Ctrl+C)' &&
        pass "stopped: Ctrl+C in the window's run ends it with 130 and says so" ||
        fail "stopped: exit code $c: $(cat "$work/stopped.err")"
fi

# Without a display no window opens: the run is refused with 2 and a line
# that says what to do, and does not wait for keys that cannot come.
fresh no-display
(cd "$work/no-display" && c=0 && env -u DISPLAY timeout 60 wine "$exe" --mute --drive C=C \
    > ../no-display.out 2> ../no-display.err || c=$?
    echo "$c" > ../no-display.rc)
c="$(cat "$work/no-display.rc")"
[ "$c" = 2 ] && tr -d '\r' < "$work/no-display.err" |
    grep -q '^3dfxwrec: cannot open a window (.*)\. Run with --headless' &&
    pass "no display: refused with 2 and a line that points to --headless" ||
    fail "no display: exit code $c: $(cat "$work/no-display.err")"

report window_runs
