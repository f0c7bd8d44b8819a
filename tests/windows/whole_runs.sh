#!/usr/bin/env bash
# Whole runs of the Windows launcher under Wine, each against the Linux
# launcher on the same demo drive: the snapshots pixel for pixel, the
# unattended install's files, exit codes and outcome lines, a read-only
# target for a normal user, a target that another program holds open, a name
# taken by another program in the middle of the copy, a target whose owner
# cannot be given, a full disk (before the copy and during it), a run stopped
# by Ctrl+C and one killed in the middle of the copy (from Linux, and by
# taskkill /F), then settled by the next run, and links out of the drive. One
# Wine prefix serves every run as root: $WINEPREFIX when it is set (./test.sh
# shares its own), else one made here; another serves the normal user. Needs
# root: fanotify holds the runs' reads (read_gate.py), the full disks are tmpfs.
# Usage: tests/windows/whole_runs.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
linux="$(cd "$1" && pwd)"
windows="$(cd "$2" && pwd)"
exe="$windows/3dfxwrec.exe"
. "$here/checks.sh"
needs_builds whole_runs
work="$(mktemp -d /tmp/3dfxwrec-wine.XXXXXX)"
chmod 755 "$work"
own_prefix=false
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="$work/prefix"
    own_prefix=true
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
user_prefix="$work/prefix-user"
cleanup() {
    ! $own_prefix || wineserver -k 2>/dev/null || true
    [ -d "$user_prefix" ] && WINEPREFIX="$user_prefix" as_user wineserver -k 2>/dev/null || true
    awk -v w="$work/" 'index($2, w) == 1 { print $2 }' /proc/mounts | xargs -r -n 1 umount -l
    rm -rf "$work"
}
trap cleanup EXIT
as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$work" "$@"; }
# The outcome line (or object) without the host folder, which differs in form,
# and with each platform's way of making a file writable (chmod, attrib) as one.
same_line() {
    sed -E 's/ \(host folder [^)]*\)//; s/"host_target":"[^"]*",//;
            s/\((chmod u\+w|attrib -r) [^)]*\)/(make it writable)/' "$1"
}
# An older copy of the first payload file, in the way of the copy, and the
# installer without the demo mark, as a build of the real files makes it: the
# demo never replaces a file.
older_target() {
    printf 'an older version\n' > "$work/$1/C/Games/Wreck/voodo2c.exe"
    cp "$linux/unmarked/3DfxWrec.exe" "$work/$1/3DfxWrec.exe"
}
# The same older file in front of the demo installer, which refuses it.
demo_over_older() { printf 'an older version\n' > "$work/$1/C/Games/Wreck/voodo2c.exe"; }

# runs NAME SETUP ARGS...: the same unattended run by each launcher on its own
# fresh copy (SETUP run on each first), then exit codes, lines and files compared.
runs() {
    local name="$1" setup="$2"
    shift 2
    fresh "$name-linux"
    fresh "$name-windows"
    $setup "$name-linux"
    $setup "$name-windows"
    local lc=0 wc=0
    (cd "$work/$name-linux" && "$linux/3dfxwrec" "$@" > ../"$name-linux.out" 2> ../"$name-linux.err") || lc=$?
    (cd "$work/$name-windows" && wine "$exe" "$@" > ../"$name-windows.out" 2> ../"$name-windows.err") || wc=$?
    [ "$lc" = "$wc" ] && pass "$name: exit code $lc on both" || fail "$name: exit code $lc on Linux, $wc under Wine"
    if diff <(same_line "$work/$name-linux.out") <(same_line "$work/$name-windows.out" | tr -d '\r') > /dev/null; then
        pass "$name: the same outcome line"
    else
        fail "$name: outcome lines differ: $(cat "$work/$name-linux.out") / $(cat "$work/$name-windows.out")"
    fi
    if diff -r "$work/$name-linux/C" "$work/$name-windows/C" > /dev/null; then
        pass "$name: the same files"
    else
        fail "$name: the drives differ: $(diff -rq "$work/$name-linux/C" "$work/$name-windows/C" | head -3)"
    fi
}

wine wineboot -i > /dev/null 2>&1

# Snapshots, pixel for pixel against the references (zlib packs them here).
for script in found notfound; do
    fresh "snap-$script"
    [ "$script" = notfound ] && rm -rf "$work/snap-$script/C/Games/Wreck"
    (cd "$work/snap-$script" && wine "$exe" --headless --drive C=C --script "$here/../snapshots/$script.script" 2> /dev/null) || true
    for ref in $(grep -o '^snap [^ ]*' "$here/../snapshots/$script.script" | cut -d' ' -f2); do
        got="$work/snap-$script/$ref"
        if [ -f "$got" ] && [ "$(compare -metric AE "$got" "$here/../snapshots/$ref" null: 2>&1)" = 0 ]; then
            pass "snapshot $ref"
        else
            fail "snapshot $ref differs from tests/snapshots/$ref"
        fi
    done
done

none() { :; }
no_game() { rm -rf "${work:?}/$1/C/Games/Wreck"; }
runs installed none --unattended --drive C=C
runs installed-json none --unattended --json --drive C=C
runs not-found no_game --unattended --drive C=C
runs over-older older_target --unattended --drive C=C
runs demo-over-older demo_over_older --unattended --drive C=C
# The installer under another name, beside a file that has its DOS name: the
# program must read the installer, not that file.
renamed_installer() {
    mv "$work/$1/3DfxWrec.exe" "$work/$1/other.exe"
    printf 'not the installer\n' > "$work/$1/3DfxWrec.exe"
}
runs renamed-installer renamed_installer --unattended --drive C=C --drive D=. other.exe

# Unicode folders, \ and / both, and the drive from %APPDATA%\3dfxwrec\3dfxwrec.conf.
fresh "clean-unicode"
(cd "$work/clean-unicode" && "$linux/3dfxwrec" --unattended --drive C=C > /dev/null 2>&1)
uni="$work/Dé mo ü"
rm -rf "$uni"
cp -r "$linux/demo" "$uni"
appdata="$(winepath -u "$(wine cmd /c echo %APPDATA% 2> /dev/null | tr -d '\r')")"
mkdir -p "$appdata/3dfxwrec"
printf 'drive C = %s\\C\n' "$(winepath -w "$uni")" > "$appdata/3dfxwrec/3dfxwrec.conf"
wc=0
(cd "$work" && wine "$exe" --unattended "Dé mo ü/3DfxWrec.exe" > unicode.out 2> /dev/null) || wc=$?
rm -rf "$appdata/3dfxwrec"
if [ "$wc" = 0 ] && grep -q 'Dé mo ü' "$work/unicode.out" && diff -r "$work/clean-unicode/C" "$uni/C" > /dev/null; then
    pass "Unicode folders with \\ and /, the drive from %APPDATA%"
else
    fail "Unicode folders and %APPDATA%: exit code $wc: $(cat "$work/unicode.out")"
fi

# --config named with backslashes: a drive line's relative folder is taken
# from the configuration file's folder, not from the working directory.
fresh "config-backslash"
printf 'drive C = C\n' > "$work/config-backslash/here.conf"
wc=0
(cd "$work" && wine "$exe" --unattended --config "$(winepath -w "$work/config-backslash/here.conf")" \
    "config-backslash/3DfxWrec.exe" > config-backslash.out 2> /dev/null) || wc=$?
if [ "$wc" = 0 ] && diff -r "$work/clean-unicode/C" "$work/config-backslash/C" > /dev/null; then
    pass "--config with backslashes: its drive's folder beside it"
else
    fail "--config with backslashes: exit code $wc: $(cat "$work/config-backslash.out")"
fi

# --demo: the demo drive beside the launcher, copied into the user's temporary
# folder and removed again.
mkdir -p "$work/app"
cp "$exe" "$work/app/"
cp -r "$linux/demo" "$work/app/demo"
temp="$(winepath -u "$(wine cmd /c echo %TEMP% 2> /dev/null | tr -d '\r')")"
wc=0
(cd "$work" && wine "$work/app/3dfxwrec.exe" --demo --unattended > demo.out 2> /dev/null) || wc=$?
if [ "$wc" = 0 ] && grep -q '^Installed' "$work/demo.out" && ! ls "$temp" | grep -q 3dfxwrec-demo; then
    pass "--demo installs into a copy in %TEMP%, removed at the end"
else
    fail "--demo: exit code $wc: $(cat "$work/demo.out"); $(ls "$temp")"
fi

# Two runs at once on one game directory: the second waits for the first's
# lock (the first is stopped in the middle of its copy), then both install:
# the second over the first's files, so with the installer without the mark.
fresh lock
fresh lock-clean
cp "$linux/unmarked/3DfxWrec.exe" "$work/lock/3DfxWrec.exe"
cp "$linux/unmarked/3DfxWrec.exe" "$work/lock-clean/3DfxWrec.exe"
(cd "$work/lock-clean" && "$linux/3dfxwrec" --unattended --drive C=C > /dev/null 2>&1)
(cd "$work/lock" && READ_GATE_PID="$work/lock.pid" python3 "$here/read_gate.py" 3DfxWrec.exe \
    'C/Games/Wreck/WRNEW000*' 19 -- wine "$exe" --unattended --drive C=C > ../lock1.out 2> /dev/null) &
first=$!
for _ in $(seq 100); do
    [ -s "$work/lock.pid" ] && break
    sleep 0.1
done
(cd "$work/lock" && wine "$exe" --unattended --drive C=C > ../lock2.out 2> /dev/null) &
second=$!
sleep 3
waited=no
kill -0 "$second" 2> /dev/null && waited=yes
kill -CONT "$(cat "$work/lock.pid")" 2> /dev/null || true
c1=0 c2=0
wait "$first" || c1=$?
wait "$second" || c2=$?
if [ "$waited" = yes ] && [ "$c1" = 0 ] && [ "$c2" = 0 ] && diff -r "$work/lock-clean/C" "$work/lock/C" > /dev/null; then
    pass "a second run waits for the first's lock; both install"
else
    fail "two runs at once: waited $waited, exit codes $c1 and $c2: $(cat "$work/lock1.out" "$work/lock2.out")"
fi

# A read-only target, for a normal user (as root, Wine writes to read-only files).
readonly_target() {
    older_target "$1"
    chmod 444 "$work/$1/C/Games/Wreck/voodo2c.exe"
    chown -R nobody:nogroup "$work/$1"
}
fresh ro-linux
fresh ro-windows
readonly_target ro-linux
readonly_target ro-windows
mkdir -p "$user_prefix"
chown nobody:nogroup "$user_prefix"
lc=0 wc=0
(cd "$work/ro-linux" && as_user "$linux/3dfxwrec" --unattended --drive C=C > ../ro-linux.out 2>/dev/null) || lc=$?
(cd "$work/ro-windows" && WINEPREFIX="$user_prefix" as_user wine "$exe" --unattended --drive C=C > ../ro-windows.out 2>/dev/null) || wc=$?
if [ "$lc" = "$wc" ] && [ "$lc" != 0 ] &&
    diff <(same_line "$work/ro-linux.out") <(same_line "$work/ro-windows.out" | tr -d '\r') > /dev/null &&
    diff -r "$work/ro-linux/C" "$work/ro-windows/C" > /dev/null; then
    pass "read-only target, a normal user: exit code $lc, the same line and files"
else
    fail "read-only target: $lc / $wc: $(cat "$work/ro-linux.out") / $(cat "$work/ro-windows.out")"
fi

# Another program holds a target open, sharing nothing, through the whole run:
# the stderr line names the file, and the outcome line the rename that it
# kept from moving the old file aside, and why.
held_open_target() {
    fresh held
    older_target held
    cp -r "$work/held/C" "$work/held-before"
    wine "$windows/tests/windows/hold_open.exe" "$(winepath -w "$work/held/C/Games/Wreck/voodo2c.exe")" 8000 > "$work/holder.out" &
    local holder=$!
    for _ in $(seq 100); do
        grep -q held "$work/holder.out" 2> /dev/null && break
        sleep 0.1
    done
    local word wc=0
    word=$(tr -d '\r' < "$work/holder.out")
    (cd "$work/held" && wine "$exe" --unattended --drive C=C > ../held.out 2> ../held.err) || wc=$?
    wait "$holder" || true
    if [ "$word" = held ] && [ "$wc" != 0 ] && grep -q 'voodo2c.exe is in use by another program' "$work/held.err" &&
        grep -q 'It could not rename C:\\games\\wreck\\voodo2c.exe to .*: it is in use by another program; close that program, then run again\.' "$work/held.out" &&
        diff -r "$work/held-before" "$work/held/C" > /dev/null; then
        pass "a target held by another program: exit code $wc, the file and the cause named, nothing changed"
    else
        fail "a target held by another program: '$word', exit code $wc: $(cat "$work/held.err" "$work/held.out")"
    fi
}
held_open_target

# The outcome line as same_line gives it, and the host path of a file in the
# way, which differs in form, left out too.
same_line_but_paths() {
    same_line "$1" | tr -d '\r' | sed -E 's/(remove or rename [^ ]+) \([^)]*\)/\1 (its host path)/'
}

# Another program takes the name that the old file was to move to while the
# new files are written (the run stopped there): both launchers find the name
# taken at the placing, leave the old file where it is, name the other
# program's file as the one in the way in the same line, and leave the same
# files and journal for the next run.
name_taken_meanwhile() {
    local plat rc
    for plat in linux windows; do
        fresh "taken-$plat"
        older_target "taken-$plat"
        rm -f "$work/taken-$plat.pid"
        local launcher=("$linux/3dfxwrec")
        [ "$plat" = windows ] && launcher=(wine "$exe")
        (cd "$work/taken-$plat" && READ_GATE_PID="$work/taken-$plat.pid" python3 "$here/read_gate.py" 3DfxWrec.exe \
            'C/Games/Wreck/WRNEW000*' 19 -- "${launcher[@]}" --unattended --drive C=C > ../"taken-$plat.out" 2> /dev/null) &
        local run=$!
        for _ in $(seq 100); do
            [ -s "$work/taken-$plat.pid" ] && break
            sleep 0.1
        done
        printf 'not the old file\n' > "$work/taken-$plat/C/Games/Wreck/WROLD000.\$\$\$"
        kill -CONT "$(cat "$work/taken-$plat.pid")" 2> /dev/null || true
        rc=0
        wait "$run" || rc=$?
        echo "$rc" > "$work/taken-$plat.rc"
    done
    local lc wc
    lc=$(cat "$work/taken-linux.rc")
    wc=$(cat "$work/taken-windows.rc")
    if [ "$lc" = "$wc" ] && [ "$lc" != 0 ] && [ "$lc" != 99 ] && grep -q 'WROLD000.\$\$\$ is in the way' "$work/taken-linux.out" &&
        diff <(same_line_but_paths "$work/taken-linux.out") <(same_line_but_paths "$work/taken-windows.out") > /dev/null &&
        diff -r "$work/taken-linux/C" "$work/taken-windows/C" > /dev/null &&
        [ "$(cat "$work/taken-windows/C/Games/Wreck/voodo2c.exe")" = "an older version" ]; then
        pass "a name taken meanwhile: exit code $lc, the same line and files"
    else
        fail "a name taken meanwhile: $lc / $wc: $(cat "$work/taken-linux.out") / $(cat "$work/taken-windows.out")"
    fi
}
name_taken_meanwhile

# A target whose owner the run may not give its replacement is refused before
# anything is written, on both: on Linux a normal user's run over root's
# file; under Wine, where every process may give any owner, a run over a
# file of another Unix user, whose owner Wine shows as ANONYMOUS LOGON and
# could not give.
owner_not_given() {
    fresh owner-linux
    fresh owner-windows
    older_target owner-linux
    older_target owner-windows
    chown -R nobody:nogroup "$work/owner-linux"
    chown root:root "$work/owner-linux/C/Games/Wreck/voodo2c.exe"
    chown nobody:nogroup "$work/owner-windows/C/Games/Wreck/voodo2c.exe"
    cp -r "$work/owner-windows/C" "$work/owner-before"
    local lc=0 wc=0
    (cd "$work/owner-linux" && as_user "$linux/3dfxwrec" --unattended --drive C=C > ../owner-linux.out 2> /dev/null) || lc=$?
    (cd "$work/owner-windows" && wine "$exe" --unattended --drive C=C > ../owner-windows.out 2> /dev/null) || wc=$?
    if [ "$lc" = "$wc" ] && [ "$lc" != 0 ] &&
        diff <(same_line_but_paths "$work/owner-linux.out") <(same_line_but_paths "$work/owner-windows.out") > /dev/null &&
        diff -r "$work/owner-before" "$work/owner-windows/C" > /dev/null &&
        [ "$(stat -c %U "$work/owner-windows/C/Games/Wreck/voodo2c.exe")" = nobody ]; then
        pass "an owner that cannot be given: exit code $lc, the same line, nothing written"
    else
        fail "an owner that cannot be given: $lc / $wc: $(cat "$work/owner-linux.out") / $(cat "$work/owner-windows.out")"
    fi
}
owner_not_given

# Ctrl+C in the middle of the copy (Wine turns SIGINT into the console's
# Ctrl+C): 130, the copy settled as on Linux.
gated() {  # gated NAME SIGNAL LAUNCHER...: the run, signalled while a new file is half written
    local name="$1" sig="$2"
    shift 2
    local rc=0
    (cd "$work/$name" && python3 "$here/read_gate.py" 3DfxWrec.exe 'C/Games/Wreck/WRNEW000*' "$sig" -- "$@" --unattended --drive C=C > ../"$name.out" 2> ../"$name.err") || rc=$?
    echo "$rc"
}
fresh int-linux
fresh int-windows
lc=$(gated int-linux 2 "$linux/3dfxwrec")
wc=$(gated int-windows 2 wine "$exe")
if [ "$wc" = 130 ] && [ "$lc" = 130 ] && grep -q 'interrupted (Ctrl+C)' "$work/int-windows.err" &&
    diff <(same_line "$work/int-linux.out") <(same_line "$work/int-windows.out" | tr -d '\r') > /dev/null &&
    diff -r "$work/int-linux/C" "$work/int-windows/C" > /dev/null; then
    pass "Ctrl+C in the copy: 130, the same line and files as SIGINT on Linux"
else
    fail "Ctrl+C in the copy: $lc / $wc: $(cat "$work/int-windows.err")"
fi

# Killed in the middle of the copy: the next run settles and installs.
fresh crash
fresh clean
(cd "$work/clean" && "$linux/3dfxwrec" --unattended --drive C=C > /dev/null 2>&1)
kc=$(gated crash 9 wine "$exe")
left=$(ls "$work/crash/C/Games/Wreck" | grep -c '\$\$\$' || true)
wc=0
(cd "$work/crash" && wine "$exe" --unattended --drive C=C > ../crash2.out 2>/dev/null) || wc=$?
if [ "$kc" != 99 ] && [ "$kc" != 0 ] && [ "$left" -gt 0 ] && [ "$wc" = 0 ] &&
    diff -r "$work/clean/C" "$work/crash/C" > /dev/null; then
    pass "killed in the copy ($left files left), the next run installs as a clean one"
else
    fail "killed in the copy: $kc, $left left, then $wc: $(cat "$work/crash2.out")"
fi

# A small real disk: a tmpfs of BYTES on $work/NAME/disk, which takes the
# copy's drive C (the runs map C=disk/C). It sits above the drive's folder,
# since Wine takes a folder that is a mount point for a reparse point, which
# the drives refuse to enter. The installer stays beside it, off the small disk.
on_small_disk() {
    mkdir "$work/$1/disk"
    mount -t tmpfs -o "size=$2,mode=0755" tmpfs "$work/$1/disk" || return 1
    mv "$work/$1/C" "$work/$1/disk/C"
}
# small_disks NAME BYTES: NAME-linux and NAME-windows, the demo drive with an
# older target each on a small disk of BYTES, and NAME-before, what their
# drive C holds; fails, saying so, where no tmpfs can be mounted.
small_disks() {
    local n
    for n in "$1-linux" "$1-windows"; do
        fresh "$n"
        older_target "$n"
        on_small_disk "$n" "$2" || {
            fail "$1: no tmpfs could be mounted on $work/$n/disk"
            return 1
        }
    done
    cp -r "$work/$1-linux/disk/C" "$work/$1-before"
}
# small_disk_outcome NAME LINUX_CODE WINDOWS_CODE PATTERN WHAT: both runs
# ended with 12, the Windows line holds PATTERN and is the Linux one, and
# neither drive changed; then the small disks go.
small_disk_outcome() {
    local name="$1" lc="$2" wc="$3"
    if [ "$lc" = 12 ] && [ "$wc" = 12 ] && grep -q "$4" "$work/$name-windows.out" &&
        diff <(same_line "$work/$name-linux.out") <(same_line "$work/$name-windows.out" | tr -d '\r') > /dev/null &&
        diff -r "$work/$name-before" "$work/$name-linux/disk/C" > /dev/null &&
        diff -r "$work/$name-before" "$work/$name-windows/disk/C" > /dev/null; then
        pass "$5: 12, the same line as on Linux, nothing changed"
    else
        fail "$5: $lc / $wc: $(cat "$work/$name-linux.out") / $(cat "$work/$name-windows.out")"
    fi
    umount "$work/$name-linux/disk" "$work/$name-windows/disk" || true
}

# A disk without room for the ten new files beside the old one, before
# anything is written: the line says how many bytes it lacks.
disk_full_before_the_copy() {
    local lc=0 wc=0
    small_disks full 1M || return 0
    (cd "$work/full-linux" && "$linux/3dfxwrec" --unattended --drive C=disk/C > ../full-linux.out 2> /dev/null) || lc=$?
    (cd "$work/full-windows" && wine "$exe" --unattended --drive C=disk/C > ../full-windows.out 2> /dev/null) || wc=$?
    small_disk_outcome full "$lc" "$wc" 'The disk is too full: drive C: lacks [0-9,]* bytes' \
        "a disk too full before the copy"
}
disk_full_before_the_copy

# fill_held NAME LAUNCHER...: the run on its small disk, held (SIGSTOP) at its
# first read of the installer once the fifth file exists (reads gather 64 KiB:
# that one falls in the eighth file), while another process fills the disk;
# then it goes on. Prints the exit code.
fill_held() {
    local name="$1" rc=0 pid=""
    shift
    (cd "$work/$name" && READ_GATE_PID="$work/$name.pid" python3 "$here/read_gate.py" 3DfxWrec.exe \
        'disk/C/Games/Wreck/Data/PixelMap/WRNEW*' 19 -- "$@" --unattended --drive C=disk/C \
        > ../"$name.out" 2> ../"$name.err") &
    local gate=$!
    for _ in $(seq 100); do
        [ -s "$work/$name.pid" ] && pid=$(cat "$work/$name.pid") && break
        sleep 0.1
    done
    head -c 64M /dev/zero > "$work/$name/disk/filler" 2> /dev/null || true
    [ -n "$pid" ] && kill -CONT "$pid" 2> /dev/null || true
    wait "$gate" || rc=$?
    rm -f "$work/$name/disk/filler"
    echo "$rc"
}

# The disk fills during the copy (the room check passed): the write that
# finds it full is named with that cause.
disk_fills_during_the_copy() {
    small_disks filling 4M || return 0
    small_disk_outcome filling "$(fill_held filling-linux "$linux/3dfxwrec")" \
        "$(fill_held filling-windows wine "$exe")" 'It could not write C:\\[^ ]*: the disk is full' \
        "the disk fills during the copy"
}
disk_fills_during_the_copy

# Ended by taskkill /F (TerminateProcess, from a second Wine process) while a
# new file is half written, the run held there (SIGSTOP): it prints no outcome
# (Wine's taskkill ends it with exit code 0), and the next run settles and
# installs as a clean one.
killed_by_taskkill() {
    local pid="" tk=0 kc=0 wc=0 left
    fresh taskkill
    fresh taskkill-clean
    (cd "$work/taskkill-clean" && "$linux/3dfxwrec" --unattended --drive C=C > /dev/null 2>&1)
    (cd "$work/taskkill" && READ_GATE_PID="$work/taskkill.pid" python3 "$here/read_gate.py" 3DfxWrec.exe \
        'C/Games/Wreck/WRNEW000*' 19 -- wine "$exe" --unattended --drive C=C > ../taskkill.out 2> /dev/null) &
    local gate=$!
    for _ in $(seq 100); do
        [ -s "$work/taskkill.pid" ] && pid=$(cat "$work/taskkill.pid") && break
        sleep 0.1
    done
    # Every 3dfxwrec.exe of the prefix: the cases run one at a time.
    wine taskkill /F /IM 3dfxwrec.exe > "$work/taskkill.said" 2>&1 || tk=$?
    [ -n "$pid" ] && kill -CONT "$pid" 2> /dev/null || true
    wait "$gate" || kc=$?
    left=$(ls "$work/taskkill/C/Games/Wreck" | grep -c '\$\$\$' || true)
    (cd "$work/taskkill" && wine "$exe" --unattended --drive C=C > ../taskkill2.out 2> /dev/null) || wc=$?
    if [ -n "$pid" ] && [ "$tk" = 0 ] && [ "$kc" != 99 ] && ! [ -s "$work/taskkill.out" ] && [ "$left" -gt 0 ] &&
        [ "$wc" = 0 ] && diff -r "$work/taskkill-clean/C" "$work/taskkill/C" > /dev/null; then
        pass "ended by taskkill /F in the copy ($left files left), the next run installs as a clean one"
    else
        fail "taskkill /F in the copy: taskkill $tk ($(tr -d '\r' < "$work/taskkill.said")), run $kc, $left left, then $wc: $(cat "$work/taskkill2.out")"
    fi
}
killed_by_taskkill

# A folder of the game directory that is a link leading out of the drive:
# neither launcher follows it (Wine shows a link to a folder as a reparse
# point; one to a file it follows, see docs/TESTING.md), so the game is not
# found and nothing outside the drive changes.
folder_link_out() {
    mkdir "$work/$1/outside"
    mv "$work/$1/C/Games/Wreck/Data/Races" "$work/$1/outside/Races"
    ln -s ../../../../outside/Races "$work/$1/C/Games/Wreck/Data/Races"
}
a_folder_link_out_of_the_drive() {
    runs folder-link folder_link_out --unattended --drive C=C
    if [ -z "$(find "$work"/folder-link-*/outside/Races -mindepth 1)" ]; then
        pass "folder-link: nothing written outside the drive"
    else
        fail "folder-link: written outside the drive: $(find "$work"/folder-link-*/outside/Races -mindepth 1)"
    fi
}
a_folder_link_out_of_the_drive

# A game file that is a link to a file outside the drive, in front of an
# installer that replaces files: Wine follows such a link, so the Windows
# drives compare where each opened entry is with where its name puts it.
# Both launchers refuse it (by different checks, so in different words), the
# file outside keeps its bytes and the game directory stays as it was.
a_file_link_out_of_the_drive() {
    local side code codes=""
    for side in linux windows; do
        fresh "file-link-$side"
        cp "$linux/unmarked/3DfxWrec.exe" "$work/file-link-$side/3DfxWrec.exe"
        printf 'kept outside\n' > "$work/file-link-$side/outside.txt"
        ln -sf ../../../outside.txt "$work/file-link-$side/C/Games/Wreck/voodo2c.exe"
        code=0
        if [ "$side" = linux ]; then
            (cd "$work/file-link-$side" && "$linux/3dfxwrec" --unattended --drive C=C > /dev/null 2>&1) || code=$?
        else
            (cd "$work/file-link-$side" && wine "$exe" --unattended --drive C=C > /dev/null 2>&1) || code=$?
        fi
        codes="$codes $code"
        if [ "$(cat "$work/file-link-$side/outside.txt")" = "kept outside" ] &&
            [ -L "$work/file-link-$side/C/Games/Wreck/voodo2c.exe" ] &&
            [ "$(ls "$work/file-link-$side/C/Games/Wreck")" = "$(printf 'Data\nvoodo2c.exe')" ]; then
            pass "file-link: $side left the file outside and the game directory as they were"
        else
            fail "file-link: $side changed what the link leads to or the game directory"
        fi
    done
    [ "$codes" = " 11 11" ] && pass "file-link: exit code 11 on both" || fail "file-link: exit codes$codes (Linux, Wine)"
}
a_file_link_out_of_the_drive

report whole_runs
