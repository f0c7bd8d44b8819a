#!/usr/bin/env bash
# Installs what is missing, builds, and starts the installer on the demo drive.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
cd build/demo
# The headless demo: a scripted installation with snapshots of every screen.
../3dfxwrec --headless --drive C=C --script ../../scripts/demo.script "$@"
echo "Headless demo finished; its snapshots are in $(pwd):"
ls -1 demo-*.png
