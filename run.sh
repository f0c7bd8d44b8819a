#!/usr/bin/env bash
# Installs what running needs, when missing, builds the launcher, the window and
# the demo drive (no tests, no benchmarks: ./test.sh builds those), and opens
# the installer in its window on the demo drive; without a display, runs the
# headless demo instead. CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
cmake -S . -B build -G Ninja -DWITH_TESTS=OFF -DWITH_BENCH=OFF
cmake --build build --target 3dfxwrec demo
cd build/demo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec ../3dfxwrec --drive C=C "$@"
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the headless demo instead."
# The headless demo: a scripted installation with snapshots of every screen.
../3dfxwrec --headless --drive C=C --script ../../scripts/demo.script "$@"
echo "Headless demo finished; its snapshots are in $(pwd):"
ls -1 demo-*.png
