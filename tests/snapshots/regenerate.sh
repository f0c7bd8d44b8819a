#!/usr/bin/env bash
# Makes the reference snapshots again from a build: runs the two scripts of
# this folder headless on a fresh copy of the demo drive and puts the PNGs
# they take here. Usage: tests/snapshots/regenerate.sh [BUILD_DIR] (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
launcher="$build/3dfxwrec"
[ -x "$launcher" ] || { echo "No launcher at $launcher: build the project first." >&2; exit 1; }
[ -f "$build/demo/3DfxWrec.exe" ] || { echo "No demo drive in $build/demo: build the demo target first." >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() {  # run SCRIPT: a fresh copy of the demo drive, the script, the PNGs back here
    local script="$1" remove_game="$2"
    rm -rf "$work/demo"
    cp -r "$build/demo" "$work/demo"
    if [ "$remove_game" = yes ]; then rm -rf "$work/demo/C/Games/Wreck"; fi
    (cd "$work/demo" && "$launcher" --headless --drive C=C --script "$here/$script")
    cp "$work/demo"/*.png "$here/"
}

run found.script no
run notfound.script yes
echo "Snapshots written to $here. Look at each one before committing it."
