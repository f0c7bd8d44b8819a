#!/usr/bin/env bash
# Installs what is missing, builds, and starts the installer on the demo drive.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
cd build/demo
exec ../3dfxwrec --drive C=C "$@"
