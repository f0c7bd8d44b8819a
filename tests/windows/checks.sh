# What the Windows test scripts share, sourced by each: counted checks, the
# builds that whole runs need, a fresh demo drive, and the end's report.

failures=0
pass() { echo "ok    $1"; }
fail() {
    echo "FAIL  $1" >&2
    failures=$((failures + 1))
}

# needs_builds SCRIPT: stops unless $linux holds the Linux launcher, the demo
# and the installer without the mark, and $exe the Windows launcher.
needs_builds() {
    [ -f "$exe" ] && [ -x "$linux/3dfxwrec" ] && [ -f "$linux/demo/3DfxWrec.exe" ] &&
        [ -f "$linux/unmarked/3DfxWrec.exe" ] || {
        echo "$1: build both first ($linux: 3dfxwrec, demo and unmarked; ${exe%/*}: 3dfxwrec.exe)." >&2
        exit 2
    }
}

# fresh NAME: a fresh copy of the demo drive in $work/NAME.
fresh() {
    rm -rf "${work:?}/$1"
    cp -r "$linux/demo" "$work/$1"
}

# report SCRIPT: the end, failing when a check failed.
report() {
    if [ "$failures" -gt 0 ]; then
        echo "$1: $failures failed." >&2
        exit 1
    fi
    echo "$1: all passed."
}
