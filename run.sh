#!/usr/bin/env bash
# Installs what running needs, when missing, builds the launcher, the window and
# the demo drive in build-run/ (no tests, no benchmarks: ./test.sh builds those
# in build/, so that the one never rebuilds the other's folder), and opens the
# installer in its window on the demo drive; without a display, runs the
# headless demo instead, whose snapshots go to build-run/demo-pictures/.
# Options go to the launcher; -h, --help, -V and --version only print.
# CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
cmake -S . -B build-run -G Ninja -DWITH_TESTS=OFF -DWITH_BENCH=OFF
cmake --build build-run --target 3dfxwrec demo
launcher="$PWD/build-run/3dfxwrec"
for a in "$@"; do
    case "$a" in -h|--help|-V|--version) exec "$launcher" "$a" ;; esac
done
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    cd build-run/demo
    exec "$launcher" --drive C=C "$@"
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the headless demo instead."
# The headless demo: a scripted installation on a fresh copy of the demo
# drive, with snapshots of every screen. They go to a folder of their own,
# which no build touches (the build lays build-run/demo out afresh).
pictures="$PWD/build-run/demo-pictures"
rm -rf "$pictures"
mkdir -p "$pictures"
cd "$pictures"
"$launcher" --demo --headless --script ../../scripts/demo.script "$@"
echo "Headless demo finished; its snapshots are in $pictures:"
ls -1
