#!/usr/bin/env bash
# The Windows zip, made afresh by cpack from the Windows build: the names it
# holds, its launcher the build's own (every section that stripping keeps, byte
# for byte), the launcher's version, icon and manifest as Windows reads them
# (resource_probe.exe under Wine) against the project's version, LICENSE and
# the icon file's sizes; then the folder unzipped afresh, run under Wine
# against the Linux launcher: --demo unattended and headless install, the
# launcher started in its folder with no installer named says it found
# itself, the demo's installer refuses to replace a file (exit code 7) and
# leaves it as it was, and nothing is written into the unzipped folder.
# Usage: tests/windows/package_test.sh WINDOWS_BUILD LINUX_BUILD VERSION PROBE.exe
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
windows="$(cd "$1" && pwd)"
linux="$(cd "$2" && pwd)"
version="$3"
probe="$4"
for tool in cpack unzip compare python3 wine; do
    command -v "$tool" > /dev/null || {
        echo "package_test: $tool is missing (scripts/deps.sh test installs it)." >&2
        exit 2
    }
done
work="$(mktemp -d /tmp/3dfxwrec-zip.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
. "$here/checks.sh"

name="3dfxwrec-$version-windows-x86_64"
if ! cpack -G ZIP --config "$windows/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 ||
    [ ! -f "$work/out/$name.zip" ]; then
    echo "FAIL  cpack made no $name.zip: $(tail -5 "$work/cpack.log")" >&2
    exit 1
fi
zip="$work/out/$name.zip"

# The names: these files and the demo drive's folders, nothing else.
want_files="$name/3dfxwrec.exe
$name/LICENSE
$name/README.md
$name/demo/3DfxWrec.exe"
got_files="$(unzip -Z1 "$zip" | grep -v '/$' | sort)"
[ "$got_files" = "$want_files" ] && pass "the zip holds the launcher, the demo's installer, README and LICENSE" ||
    fail "the zip holds: $got_files"
mkdir "$work/fresh"
(cd "$work/fresh" && unzip -q "$zip")
dir="$work/fresh/$name"
for folder in $(sed -n 's/^set(DEMO_GAME_DIRS //; s/)$//; /^ *C\//p' "$source_dir/cmake/demo_drive.cmake"); do
    [ -d "$dir/demo/$folder" ] && pass "demo/$folder is there" || fail "demo/$folder is missing"
done
for f in README.md LICENSE; do
    cmp -s "$source_dir/$f" "$dir/$f" && pass "$f as the source has it" || fail "$f differs from the source's"
done
cmp -s "$linux/3DfxWrec.exe" "$dir/demo/3DfxWrec.exe" && pass "the demo's installer is the Linux build's" ||
    fail "the demo's installer differs from $linux/3DfxWrec.exe"

# The launcher: each of its sections is the built one's, and no debugging
# section is left.
if sections="$(python3 - "$windows/3dfxwrec.exe" "$dir/3dfxwrec.exe" <<'EOF'
import struct, sys
def sections(path):
    b = open(path, "rb").read()
    pe = struct.unpack_from("<I", b, 0x3C)[0]
    assert b[pe:pe + 4] == b"PE\0\0", path + " is no PE file"
    count, = struct.unpack_from("<H", b, pe + 6)
    optional, = struct.unpack_from("<H", b, pe + 20)
    strings, symbols = struct.unpack_from("<II", b, pe + 12)
    out = {}
    for i in range(count):
        at = pe + 24 + optional + 40 * i
        raw_name = b[at:at + 8].rstrip(b"\0")
        if raw_name.startswith(b"/"):  # a long name, in the string table
            start = strings + 18 * symbols + int(raw_name[1:])
            raw_name = b[start:b.index(b"\0", start)]
        vsize, _, rsize, rptr = struct.unpack_from("<IIII", b, at + 8)
        out[raw_name.decode()] = b[rptr:rptr + min(vsize, rsize)]
    return out
built, zipped = sections(sys.argv[1]), sections(sys.argv[2])
debug = [n for n in zipped if n.startswith(".debug")]
differ = [n for n in zipped if built.get(n) != zipped[n]]
if debug or differ or ".text" not in zipped:
    sys.exit("debugging sections %s; sections unlike the build's %s" % (debug, differ))
print(" ".join(sorted(zipped)))
EOF
)"; then
    pass "the zip's launcher is the build's, stripped: $sections"
else
    fail "the zip's launcher is not the build's: $sections"
fi

# What Windows reads of its resources.
probe_out="$(wine "$probe" "$(winepath -w "$dir/3dfxwrec.exe")" 2> "$work/probe.err" | tr -d '\r')" || true
has() {
    grep -qxF -- "$1" <<<"$probe_out" && pass "resources: $1" || fail "resources: no '$1' in: $probe_out $(cat "$work/probe.err")"
}
has "version=$version.0 product=$version.0"
has "filetype=1"
has "translation=0409 04b0"
has "string.FileVersion=$version"
has "string.ProductVersion=$version"
has "string.OriginalFilename=3dfxwrec.exe"
has "string.LegalCopyright=$(grep -m1 '^Copyright ' "$source_dir/LICENSE")"
sizes="$(python3 - "$linux/packaging/3dfxwrec.ico" <<'EOF'
import struct, sys
b = open(sys.argv[1], "rb").read()
count, = struct.unpack_from("<H", b, 4)
print(" ".join(str(b[6 + 16 * i] or 256) for i in range(count)))
EOF
)"
got_sizes="$(sed -n 's/^icon=//p' <<<"$probe_out" | tr '\n' ' ' | sed 's/ $//')"
[ -n "$sizes" ] && [ "$got_sizes" = "$sizes" ] && pass "the icon's images, as Windows makes them: $sizes" ||
    fail "the icon's images are '$got_sizes', the icon file has '$sizes'"
manifest="$(sed -n 's/^manifest=//p' <<<"$probe_out")"
for part in "version=\"$version.0\"" '>UTF-8</activeCodePage>' '>true</longPathAware>'; do
    grep -qF -- "$part" <<<"$manifest" && pass "manifest: $part" || fail "manifest: no $part in $manifest"
done

# The unzipped folder at work. Its listing before, to see that no run
# writes into it.
before="$(cd "$dir" && find . | sort)"
exe="$dir/3dfxwrec.exe"
rc=0
(cd "$work" && wine "$exe" --demo --unattended > demo.out 2> demo.err) || rc=$?
[ "$rc" = 0 ] && grep -q '^Installed' "$work/demo.out" && pass "--demo --unattended installs" ||
    fail "--demo --unattended: exit code $rc: $(cat "$work/demo.out" "$work/demo.err")"

mkdir "$work/linux-pictures" "$work/windows-pictures"
lc=0 wc=0
(cd "$work/linux-pictures" && "$linux/3dfxwrec" --demo --headless --script "$source_dir/scripts/demo.script" 2> /dev/null) || lc=$?
(cd "$work/windows-pictures" && wine "$exe" --demo --headless --script "$(winepath -w "$source_dir/scripts/demo.script")" 2> ../headless.err) || wc=$?
pictures=0
for png in "$work"/linux-pictures/*.png; do
    got="$work/windows-pictures/$(basename "$png")"
    [ -f "$got" ] && [ "$(compare -metric AE "$png" "$got" null: 2>&1)" = 0 ] && pictures=$((pictures + 1))
done
[ "$lc" = 0 ] && [ "$wc" = 0 ] && [ "$pictures" = 6 ] &&
    pass "--demo --headless: the demo script's six pictures as the Linux launcher's, to the result screen" ||
    fail "--demo --headless: exit codes $lc / $wc, $pictures pictures alike: $(cat "$work/headless.err")"

# Started in its own folder with no installer named, the launcher finds
# itself under the installer's name (case does not count): it says so.
rc=0
(cd "$dir" && wine "$exe" --unattended > "$work/self.out" 2> "$work/self.err") || rc=$?
[ "$rc" = 2 ] && grep -q 'is this launcher itself' "$work/self.err" &&
    pass "in its own folder with no installer named: exit code 2, it says it found itself" ||
    fail "in its own folder with no installer named: exit code $rc: $(cat "$work/self.out" "$work/self.err")"

# The demo's installer, from the zip, never replaces a file.
cp -r "$dir/demo" "$work/drive"
printf 'an older version\n' > "$work/drive/C/Games/Wreck/voodo2c.exe"
cp -r "$work/drive/C" "$work/drive-before"
rc=0
(cd "$work/drive" && wine "$exe" --unattended --drive C=C > ../refused.out 2> ../refused.err) || rc=$?
[ "$rc" = 7 ] && diff -r "$work/drive-before" "$work/drive/C" > /dev/null &&
    pass "the demo's installer over an older file: exit code 7, nothing changed" ||
    fail "the demo over an older file: exit code $rc: $(cat "$work/refused.out" "$work/refused.err"); $(diff -rq "$work/drive-before" "$work/drive/C" | head -3)"

[ "$(cd "$dir" && find . | sort)" = "$before" ] && pass "nothing written into the unzipped folder" ||
    fail "the runs wrote into the unzipped folder: $(diff <(echo "$before") <(cd "$dir" && find . | sort))"

report package_test
