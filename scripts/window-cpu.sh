#!/usr/bin/env bash
# How much of one core build/3dfxwrec uses at the title screen, stars moving,
# in its window on a virtual X display (Xvfb), sound on (SDL's disk driver
# writing to /dev/null): the run time of its threads (/proc/PID/task/*/schedstat,
# in nanoseconds) over wall time.
# Usage: scripts/window-cpu.sh [SECONDS] (default 20); BUILD=dir picks the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-20}
build=${BUILD:-build}
[ -x "$build/3dfxwrec" ] && [ -d "$build/demo" ] || { echo "build first: $build/3dfxwrec and $build/demo are missing" >&2; exit 1; }

bin=$(realpath "$build/3dfxwrec")
work=$(mktemp -d)
app=""; xvfb=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cp -r "$build/demo" "$work/demo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

(cd "$work/demo" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
    exec "$bin" --drive C=C 2>/dev/null) &
app=$!
sleep 3  # the window opens and the title screen is drawn

# Run time of all the process's threads in nanoseconds (schedstat).
cpu_ns() { local s=0 t; for t in /proc/"$app"/task/*/schedstat; do s=$((s + $(cut -d' ' -f1 "$t"))); done; echo "$s"; }
t0=$(date +%s.%N); c0=$(cpu_ns)
sleep "$secs"
t1=$(date +%s.%N); c1=$(cpu_ns)
awk -v c="$((c1 - c0))" -v t0="$t0" -v t1="$t1" 'BEGIN {
    printf "3dfxwrec at the title screen: %.2f%% of one core (%.3f s of CPU in %.1f s)\n",
           100 * c / 1e9 / (t1 - t0), c / 1e9, t1 - t0 }'
