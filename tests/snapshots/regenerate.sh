#!/usr/bin/env bash
# Makes the reference snapshots again from a build: runs the two scripts of
# this folder headless on a fresh copy of the demo drive, and puts here each
# PNG they take whose pixels differ from the one here (or that is new); a
# picture whose pixels are the same keeps its file. Needs ImageMagick's
# convert. Usage: tests/snapshots/regenerate.sh [BUILD_DIR] (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
launcher="$build/3dfxwrec"
[ -x "$launcher" ] || { echo "No launcher at $launcher: build the project first." >&2; exit 1; }
[ -f "$build/demo/3DfxWrec.exe" ] || { echo "No demo drive in $build/demo: build the demo target first." >&2; exit 1; }
command -v convert >/dev/null || { echo "No convert: install ImageMagick (scripts/deps.sh test)." >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

changed=()
same=()
# keep NEW.png: replaces the picture of that name here when a pixel differs.
keep() {
    local new="$1" old
    old="$here/$(basename "$1")"
    if [ -f "$old" ] && cmp -s <(convert "$new" rgb:-) <(convert "$old" rgb:-); then
        same+=("$(basename "$old")")
    else
        cp "$new" "$old"
        changed+=("$(basename "$old")")
    fi
}

run() {  # run SCRIPT REMOVE_GAME: a fresh copy of the demo drive, the script, the PNGs kept
    local script="$1" remove_game="$2"
    rm -rf "$work/demo"
    cp -r "$build/demo" "$work/demo"
    if [ "$remove_game" = yes ]; then rm -rf "$work/demo/C/Games/Wreck"; fi
    (cd "$work/demo" && "$launcher" --headless --drive C=C --script "$here/$script")
    local png
    for png in $(sed -n 's/^snap //p' "$here/$script"); do keep "$work/demo/$png"; done
}

run found.script no
run notfound.script yes
echo "Unchanged: ${same[*]:-none}"
if [ ${#changed[@]} -eq 0 ]; then
    echo "No picture changed."
else
    echo "Written to $here: ${changed[*]}. Look at each one before committing it."
fi
