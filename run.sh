#!/usr/bin/env bash
# Installs what is missing, builds, and opens the installer in its window on
# the demo drive; without a display, runs the headless demo instead.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
cd build/demo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec ../3dfxwrec --drive C=C "$@"
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the headless demo instead."
# The headless demo: a scripted installation with snapshots of every screen.
../3dfxwrec --headless --drive C=C --script ../../scripts/demo.script "$@"
echo "Headless demo finished; its snapshots are in $(pwd):"
ls -1 demo-*.png
