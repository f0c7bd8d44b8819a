#!/usr/bin/env bash
# The project's figures, measured side by side in one run on this machine:
#
#   copy      install_software against a plain host copy of the same ten files
#             with the same 8 KiB chunks that replaces each file atomically
#             (temporary name, fsync, rename over the old file, fsync of each
#             directory), and against one that rewrites and commits each file
#             in place (bench_all: BM_install_vs_plain_copy)
#   snapshot  one headless snapshot against libpng at zlib's fastest level
#             writing the same 4-bit PNG, in memory and as a file
#             (BM_snapshot_vs_libpng)
#   zlib      the program's zlib against libdeflate, which the Linux build
#             used before: one snapshot's rows packed, and the CRC-32 of the
#             payload (BM_pack_zlib_vs_libdeflate, BM_crc32_zlib_vs_libdeflate;
#             only where libdeflate-dev is installed)
#   headless  a whole headless run: virtual seconds per CPU second (BM_whole_run),
#             and the headless demo (scripts/demo.script) as a whole process,
#             start to exit: its virtual seconds over the process's CPU time
#             (median of 21 runs, each on a fresh copy of the demo drive; taken
#             first of all), and the shared objects that it loads
#   window    the title screen in a window under Xvfb: the CPU share of one core
#             taken by build-bench/3dfxwrec, and by DOSBox running the DOS build,
#             and the one against the other (scripts/cpu-share.sh)
#   click     from Enter on the dialog to the result screen, in the window and
#             in DOSBox at cycles=max, both under Xvfb, keys sent through
#             XTEST, the screen watched (bench/click_to_result.py), the median of
#             BENCH_ROUNDS runs each; the window's against its floor: the
#             program's own delays after Enter (the virtual time of a headless
#             run that charges nothing for disk transfers, as the window does
#             not: BM_enter_to_result_virtual), plus the atomic copier's time
#             for the same files (above), plus one frame (1/70 s); and the
#             window's against DOSBox's, for information. The same run in real
#             time with no window (BM_enter_to_result_real) shows where the
#             time goes: to the copy, the copy, the result screen
#   commits   each kind of commit (fsync) of one copy that replaces an earlier
#             one, counted and timed under strace (bench/copy_commits.py)
#   DOS CRC   from Enter on the dialog to the result screen in DOSBox at fixed
#             cycles (3000, about a 386, and 30000), the DOS program against the
#             same program with a CRC-32 service that does nothing
#   wine      the unattended install of the demo by the Windows build under
#             Wine (a release cross-build in build-bench-windows/, a warm
#             wineserver) against build-bench/3dfxwrec, each process from start
#             to exit, in turn, each on a fresh copy of the demo drive (median
#             of 11 each), for information
#   DOS       the size of the DOS program part: MZ header plus load module
#
# Builds in release mode in build-bench/. Figures that cannot be measured here
# (no window front-end, no DOSBox, no DOS build) are skipped with a line that
# says why.
#
#   ./bench.sh           print the figures
#   ./bench.sh --save    ... and write them into docs/benchmarks.md
#   BENCH_SECONDS=N      the wall interval of the CPU-share samples (default 10)
#   BENCH_ROUNDS=N       how many samples of each, in turn (default 3)
#
# A run takes about five minutes; figures taken while other work keeps the
# machine busy (see the Load line) are slower and move more.
set -euo pipefail
cd "$(dirname "$0")"

save=0
for a in "$@"; do
  case "$a" in
    --save) save=1 ;;
    -h|--help) sed -n '2,/^set /{/^#/p}' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench.sh: unknown option $a (try --help)" >&2; exit 2 ;;
  esac
done

seconds=${BENCH_SECONDS:-10}
rounds=${BENCH_ROUNDS:-3}
warmup=3
build=build-bench
scripts/deps.sh

echo "Building in release mode in $build/ ..."
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWITH_BENCH=ON >/dev/null
targets=(3dfxwrec demo)
grep -q "bench_all" "$build/build.ninja" && targets+=(bench_all)
grep -q "dos_front_nocrc" "$build/build.ninja" && targets+=(dos_front_nocrc)
# At most 8 jobs: the machine is shared.
jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null

tmp=$(mktemp -d "${TMPDIR:-/tmp}/3dfxwrec-bench-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

results=()
say() { echo "$*"; results+=("$*"); }

# ---------------------------------------------------------------- the machine
cpu_model=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
mem_gib=$(awk '/MemTotal/ { printf "%.1f", $2 / 1048576 }' /proc/meminfo)
machine="$(nproc) processors, ${cpu_model:-unknown CPU}, $mem_gib GiB memory, Linux $(uname -r)"
echo
say "Machine: $machine"
say "Load: $(cut -d' ' -f1 /proc/loadavg) (one-minute average when the measurements started; other work on the machine slows every figure)"

# ---------------------------------------------------------------- the headless demo as a process
# scripts/demo.script from the start of the process to its exit, snapshots
# included: its virtual seconds (the script's frames) over the process's CPU
# time (user + system), the median of 21 runs, each on its own copy of the
# demo drive; and the shared objects that the dynamic loader opens for it.
# Each run has a copy of the drive made right after removing the last one,
# as the figures of earlier days were taken. (Copies all made before the
# first run came out no better: ext4 here has no journal and, when it
# allocates an inode, passes over those freed in the last minute or more,
# and the copies' own unwritten metadata weighs on the runs' commits.)
# It comes first: the copy benchmarks remove thousands of files, and ext4
# here makes a file's creation pay for the inodes freed in the last minute or
# so, which would fall on the demo's runs after them.
mkdir -p "$tmp/headless" && cp -r "$build/demo" "$tmp/headless/demo"
headless_lines="$(python3 - "$build/3dfxwrec" "$tmp/headless/demo" scripts/demo.script <<'EOF'
import os, re, shutil, subprocess, sys
launcher, folder, script = os.path.realpath(sys.argv[1]), sys.argv[2], os.path.realpath(sys.argv[3])
frames = sum(int(m.group(1)) for m in re.finditer(r"^wait (\d+)", open(script).read(), re.M))
virtual_s = frames / 70.0
runs_n = 21
def run(cwd, env=None):
    with open(folder + "-err.log", "w") as err:
        p = subprocess.Popen([launcher, "--headless", "--drive", "C=C", "--script", script],
                             cwd=cwd, stdout=subprocess.DEVNULL, stderr=err,
                             env=dict(os.environ, **(env or {})))
        _, status, ru = os.wait4(p.pid, 0)
    return os.waitstatus_to_exitcode(status), ru.ru_utime + ru.ru_stime
def fresh():
    shutil.rmtree(folder + "-run", ignore_errors=True)
    shutil.copytree(folder, folder + "-run")
    return folder + "-run"
runs = [run(fresh()) for _ in range(runs_n)]
code = max(c for c, _ in runs)
if code != 0:
    print("Headless demo as a whole process: skipped, it ended with code %d" % code)
else:
    cpu = sorted(t for _, t in runs)[runs_n // 2]
    run(fresh(), {"LD_DEBUG": "files"})
    objects = set(re.findall(r"file=(\S+) \[", open(folder + "-err.log").read()))
    print("Headless demo as a whole process: %.1f virtual s in %.1f ms of CPU (median of %d): %.0f "
          "times real time; %d shared objects loaded"
          % (virtual_s, cpu * 1000, runs_n, virtual_s / cpu if cpu else 0, len(objects)))
EOF
)"
while IFS= read -r line; do say "$line"; done <<<"$headless_lines"

# ---------------------------------------------------------------- copy and headless run
bench="$build/bench/bench_all"
if [ -x "$bench" ]; then
  "$bench" --benchmark_filter='BM_install_vs_plain_copy|BM_install_large_dir|BM_snapshot_vs_libpng|BM_whole_run|BM_enter_to_result' --benchmark_format=json \
      >"$tmp/bench.json" 2>"$tmp/bench.err"
  # Prints the lines; writes the floor's parts (ms), "VIRTUAL ATOMIC", to $tmp/floor.
  while IFS= read -r line; do say "$line"; done < <(python3 - "$tmp/bench.json" "$tmp/floor" <<'EOF'
import json, sys
d = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
c = d.get("BM_install_vs_plain_copy")
v = d.get("BM_enter_to_result_virtual")
if c and v and not v.get("error_occurred"):
    open(sys.argv[2], "w").write("%f %f\n" % (v["enter_to_result_ms"], c["atomic_ms"]))
if c:
    print("Copy: install_software %.1f ms, plain copy of the same ten files replacing each atomically "
          "(temporary name, fsync, rename, directory fsync) %.1f ms: ratio %.2f (the goal is 1.3 or less)"
          % (c["install_ms"], c["atomic_ms"], c["atomic_ratio"]))
    print("Copy: install_software %.1f ms, plain copy rewriting and committing each file in place %.1f ms: ratio %.2f"
          % (c["install_ms"], c["plain_ms"], c["ratio"]))
g = d.get("BM_install_large_dir")
if g:
    print("Copy into a game directory with %d other entries: %.1f ms, into one without them %.1f ms: "
          "ratio %.2f (the goal is under 500 ms)" % (g["others"], g["large_ms"], g["small_ms"], g["ratio"]))
p = d.get("BM_snapshot_vs_libpng")
if p:
    print("Snapshot (one of the six reference pictures, on average): encoded with zlib in %.0f us, "
          "libpng at zlib's level 1 from the nibbles %.0f us: ratio %.2f (%.1f KiB against %.1f KiB); "
          "with the file written, %.0f us against %.0f us: ratio %.2f"
          % (p["ours_us"], p["libpng_us"], p["ratio"], p["ours_bytes"] / 1024, p["libpng_bytes"] / 1024,
             p["ours_file_us"], p["libpng_file_us"], p["file_ratio"]))
r = d.get("BM_whole_run")
if r:
    print("Headless whole run: %.0f virtual seconds per CPU second (%.2f ms of CPU per virtual second)"
          % (r["virtual_s_per_cpu_s"], r["cpu_ms_per_virtual_s"]))
for name, what, copy in (
        ("BM_enter_to_result_virtual",
         "Headless, Enter on the dialog to the result screen, disk transfers charged nothing "
         "(the program's own delays)", "the key tests between the copy's transfers"),
        ("BM_enter_to_result_real", "Real time with no window, Enter on the dialog to the result screen",
         "the copy to its last transfer")):
    e = d.get(name)
    if e and e.get("error_occurred"):
        print("%s: not measured: %s" % (what, e.get("error_message", "")))
    elif e:
        print("%s: %.1f ms (to the copy's first transfer %.1f ms, %s %.1f ms, then to the result screen "
              "%.1f ms: the placing, its commits and the clearing; median of %d)"
              % (what, e["enter_to_result_ms"], e["to_copy_ms"], copy, e["copy_ms"], e["to_result_ms"],
                 e["iterations"]))
EOF
  )
else
  say "Copy and headless run: skipped, the benchmark program was not built (install libbenchmark-dev)."
fi

# ---------------------------------------------------------------- zlib against libdeflate
# What the program asks of its compression library, by zlib (the program's,
# on Linux and Windows) and by libdeflate (the Linux build's until
# 2027-01-01), in the same rounds: the rows of one snapshot packed, and the
# CRC-32 of a payload of the installer's length in the copy's 8 KiB chunks.
if [ -x "$bench" ] && "$bench" --benchmark_list_tests | grep -q BM_pack_zlib_vs_libdeflate; then
  "$bench" --benchmark_filter='BM_pack_zlib_vs_libdeflate|BM_crc32_zlib_vs_libdeflate' \
      --benchmark_format=json >"$tmp/zlib.json" 2>"$tmp/zlib.err"
  while IFS= read -r line; do say "$line"; done < <(python3 - "$tmp/zlib.json" <<'EOF'
import json, sys
d = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
p = d.get("BM_pack_zlib_vs_libdeflate")
if p:
    print("Snapshot rows packed (%.0f KB, the six reference pictures on average): zlib at level 1 %.0f us "
          "(%.1f KiB), libdeflate at level 2 %.0f us (%.1f KiB): ratio %.2f; libdeflate at level 1 %.0f us "
          "(%.1f KiB)" % (p["rows_bytes"] / 1000, p["zlib_us"], p["zlib_bytes"] / 1024, p["libdeflate2_us"],
                          p["libdeflate2_bytes"] / 1024, p["ratio"], p["libdeflate1_us"],
                          p["libdeflate1_bytes"] / 1024))
k = d.get("BM_crc32_zlib_vs_libdeflate")
if k:
    print("CRC-32 of a payload of %s bytes in 8 KiB chunks: zlib's (the copy's) %.2f ms, libdeflate's %.2f ms: "
          "ratio %.2f" % ("{:,}".format(int(k["payload_bytes"])), k["zlib_ms"], k["libdeflate_ms"], k["ratio"]))
EOF
  )
else
  say "zlib against libdeflate: skipped, libdeflate-dev is not installed (the benchmark program measures zlib's peer only with it)."
fi

# ---------------------------------------------------------------- the copy's commits
# Each kind of commit (fsync) of one unattended copy that replaces an earlier
# one on a fresh copy of the demo drive, counted and timed under strace (its
# own cost in every figure); the atomic copier makes 16: one for each of the
# ten files, one for each directory once its last file has its name.
if command -v strace >/dev/null; then
  mkdir -p "$tmp/commits"
  commits=$(python3 bench/copy_commits.py "$build/3dfxwrec" "$build/demo" "$tmp/commits" 2>&1) || true
  say "Copy's commits in one install over an earlier one (strace): $commits"
else
  say "Copy's commits: skipped, strace is not installed."
fi

# ---------------------------------------------------------------- CPU share at the title screen

# Starts Xvfb on a free display; sets $display.
display=""
start_xvfb() {
  command -v Xvfb >/dev/null || return 1
  : >"$tmp/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    [ -s "$tmp/display" ] && { display=":$(head -1 "$tmp/display")"; return 0; }
    sleep 0.1
  done
  return 1
}

# The CPU share of the window or of DOSBox (scripts/cpu-share.sh) on this
# display; nothing, with the reason in $tmp/app.log, when it was not measured.
measure() {
  scripts/cpu-share.sh --value --build "$build" --display "$display" --seconds "$seconds" \
    --warmup "$warmup" "$@" 2>"$tmp/app.log" || true
}

cp -r "$build/demo" "$tmp/demo"
if ! start_xvfb; then
  say "Window at the title screen: skipped, Xvfb is not available."
  say "DOSBox at the title screen: skipped, Xvfb is not available."
  say "DOS CRC-32 in DOSBox: skipped, Xvfb is not available."
else
  launcher=$(realpath "$build/3dfxwrec")
  extra=(--mute)
  have_dosbox=""
  if ! command -v dosbox >/dev/null; then
    dosbox_missing="dosbox is not installed."
  elif [ ! -f "$build/dos/front.bin" ]; then
    dosbox_missing="the DOS build is missing (install nasm)."
  else
    have_dosbox=1
    version=$(dosbox -version 2>&1 | grep -o 'version [0-9.a-z-]*' | head -1 | cut -d' ' -f2)
    sed -e "s/@MACHINE@/svga_s3/" -e "s/@CYCLES@/auto/" -e "s|@DEMO@|$tmp/demo|" \
      scripts/dosbox.conf.in >"$tmp/dosbox.conf"
  fi
  # The two in turn, $rounds times, so that a change of the machine's load
  # weighs on both; each figure is the mean of its rounds.
  win_shares=(); dos_shares=(); win_why=""; dos_why=""
  # A start that fails is tried once more (DOSBox has been seen to find no
  # display once, just after the window's process ended).
  for _ in $(seq "$rounds"); do
    share=$(measure window)
    [ -n "$share" ] || share=$(measure window)
    if [ -n "$share" ]; then win_shares+=("$share"); else win_why=$(tail -n 3 "$tmp/app.log" | tr '\n' ' '); fi
    if [ -n "$have_dosbox" ]; then
      share=$(measure --cycles auto --machine svga_s3 dosbox)
      [ -n "$share" ] || share=$(measure --cycles auto --machine svga_s3 dosbox)
      if [ -n "$share" ]; then dos_shares+=("$share"); else dos_why=$(tail -n 3 "$tmp/app.log" | tr '\n' ' '); fi
    fi
  done
  mean() { printf '%s\n' "$@" | awk '{ s += $1; n++ } END { if (n) printf "%.2f", s / n }'; }
  win_share=""; dos_share=""
  if [ "${#win_shares[@]}" = "$rounds" ]; then
    win_share=$(mean "${win_shares[@]}")
    say "Window at the title screen: build-bench/3dfxwrec uses $win_share% of one core (Xvfb, $rounds rounds of ${seconds} s: ${win_shares[*]})"
  else
    say "Window at the title screen: skipped, the launcher did not show it in a window (built without SDL2?): $win_why"
  fi
  if [ -z "$have_dosbox" ]; then
    say "DOSBox at the title screen: skipped, $dosbox_missing"
  elif [ "${#dos_shares[@]}" = "$rounds" ]; then
    dos_share=$(mean "${dos_shares[@]}")
    say "DOSBox ${version:-} at the title screen: $dos_share% of one core (default cycles=auto, Xvfb, $rounds rounds of ${seconds} s: ${dos_shares[*]})"
  else
    say "DOSBox at the title screen: skipped, DOSBox did not show it: $dos_why"
  fi
  if [ -n "${win_share:-}" ] && [ -n "${dos_share:-}" ]; then
    say "$(awk -v w="$win_share" -v d="$dos_share" 'BEGIN {
      if (d > 0) printf "Window CPU share against DOSBox'"'"'s: %.3f (%s%% / %s%%; the goal is 0.25 or less)", w / d, w, d
      else printf "Window CPU share against DOSBox'"'"'s: no ratio, DOSBox took no measurable time" }')"
  fi

  # From Enter on the dialog to the result screen, both driven the same way
  # (bench/click_to_result.py: XTEST keys, the screen read from the X server),
  # in turn, $rounds times, each on a fresh copy of the demo drive; each figure
  # is the median of its rounds.
  median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }
  win_clicks=(); dos_clicks=()
  for _ in $(seq "$rounds"); do
    if [ -n "${win_share:-}" ]; then
      rm -rf "$tmp/win" && mkdir -p "$tmp/win" && cp -r "$build/demo" "$tmp/win/demo"
      t=$(python3 bench/click_to_result.py "$display" 3DfxWrec "$tmp/win/demo" \
          "$launcher" --drive C=C "${extra[@]}" 2>>"$tmp/click.log" || true)
      [ -n "$t" ] && win_clicks+=("$t")
    fi
    if [ -n "${dos_share:-}" ]; then
      rm -rf "$tmp/dbx" && mkdir -p "$tmp/dbx" && cp -r "$build/demo" "$tmp/dbx/demo"
      sed -e 's/^cycles=.*/cycles=max/' -e "s|$tmp/demo|$tmp/dbx/demo|" "$tmp/dosbox.conf" >"$tmp/dbx/dosbox.conf"
      t=$(HOME="$tmp/dbx" python3 bench/click_to_result.py "$display" DOSBox "$tmp/dbx" \
          dosbox -conf "$tmp/dbx/dosbox.conf" 2>>"$tmp/click.log" || true)
      [ -n "$t" ] && dos_clicks+=("$t")
    fi
  done
  win_click=""; dos_click=""
  [ "${#win_clicks[@]}" = "$rounds" ] && win_click=$(median "${win_clicks[@]}")
  [ "${#dos_clicks[@]}" = "$rounds" ] && dos_click=$(median "${dos_clicks[@]}")
  [ -n "$win_click" ] && say "Window, Enter on the dialog to the result screen: $win_click s (median of $rounds: ${win_clicks[*]})"
  if [ -n "$win_click" ] && [ -s "$tmp/floor" ]; then
    read -r floor_virtual floor_atomic <"$tmp/floor"
    say "$(awk -v w="$win_click" -v v="$floor_virtual" -v a="$floor_atomic" 'BEGIN {
      f = (v + a + 1000 / 70) / 1000
      printf "Window time to the result screen against its floor: %.3f s / %.3f s (the program'"'"'s own delays " \
             "%.1f ms + the atomic copier'"'"'s %.1f ms + one frame %.1f ms): %.2f (the goal is 1.25 or less)", \
             w, f, v, a, 1000 / 70, w / f }')"
  elif [ -n "$win_click" ]; then
    say "Window time to the result screen against its floor: not measured, the benchmark program gave no floor."
  fi
  [ -n "$dos_click" ] && say "DOSBox ${version:-} at cycles=max, Enter on the dialog to the result screen: $dos_click s (median of $rounds: ${dos_clicks[*]})"
  if [ -n "$win_click" ] && [ -n "$dos_click" ]; then
    say "$(awk -v w="$win_click" -v d="$dos_click" 'BEGIN {
      printf "Window time to the result screen against DOSBox'"'"'s: %.2f (for information)", w / d }')"
  fi
  if [ -s "$tmp/click.log" ]; then
    say "Enter to the result screen: some runs not measured: $(tail -n 2 "$tmp/click.log" | tr '\n' ' ')"
  fi

  # The copy's CRC-32 on DOS: Enter on the dialog to the result screen, timed
  # as above, in DOSBox at fixed cycles, for the DOS program and for the same
  # program with a CRC-32 service that does nothing (build-bench/dos/
  # front_nocrc.bin in front of the same payload, the check table's magic word
  # cleared so that nothing is compared and all ten files are installed as
  # well). The two in turn, $rounds times, each run on a fresh copy of the demo
  # drive; each figure is the median of its rounds.
  nocrc_front="$build/dos/front_nocrc.bin"
  if [ -z "$have_dosbox" ]; then
    say "DOS CRC-32 in DOSBox: skipped, $dosbox_missing"
  elif [ ! -f "$nocrc_front" ]; then
    say "DOS CRC-32 in DOSBox: skipped, $nocrc_front was not built (the dos_front_nocrc target)."
  else
    mkdir -p "$tmp/crc"
    cp "$build/demo/3DfxWrec.exe" "$tmp/crc/checked.exe"
    python3 - "$nocrc_front" "$build/demo/3DfxWrec.exe" src/install_layout.h "$tmp/crc/nocrc.exe" <<'EOF'
import re, sys
front, exe, layout = open(sys.argv[1], "rb").read(), bytearray(open(sys.argv[2], "rb").read()), open(sys.argv[3]).read()
num = lambda name: int(re.search(r"^#define %s (\d+)" % name, layout, re.M).group(1))
limit = num("DOS_PROGRAM_LIMIT")
table = num("PAYLOAD_OFFSET") - num("CRC_MAGIC_LENGTH") - 4 * num("PAYLOAD_FILES")
exe[:limit] = front[:limit]
exe[table:table + num("CRC_MAGIC_LENGTH")] = bytes(num("CRC_MAGIC_LENGTH"))
open(sys.argv[4], "wb").write(exe)
EOF
    # Seconds from Enter to the result screen for installer $1 at $2 cycles.
    crc_run() {
      rm -rf "$tmp/crc/run" && cp -r "$build/demo" "$tmp/crc/run" && cp "$tmp/crc/$1.exe" "$tmp/crc/run/3DfxWrec.exe"
      sed -e "s/^cycles=.*/cycles=fixed $2/" -e "s|$tmp/demo|$tmp/crc/run|" "$tmp/dosbox.conf" >"$tmp/crc/dosbox.conf"
      HOME="$tmp/crc" python3 bench/click_to_result.py --title-wait 2 "$display" DOSBox "$tmp/crc" \
          dosbox -conf "$tmp/crc/dosbox.conf" 2>>"$tmp/crc.log" || true
    }
    for cycles in 3000 30000; do
      checked=(); nocrc=()
      for _ in $(seq "$rounds"); do
        t=$(crc_run checked "$cycles"); [ -n "$t" ] && checked+=("$t")
        t=$(crc_run nocrc "$cycles"); [ -n "$t" ] && nocrc+=("$t")
      done
      if [ "${#checked[@]}" != "$rounds" ] || [ "${#nocrc[@]}" != "$rounds" ]; then
        say "DOS CRC-32 in DOSBox at cycles=fixed $cycles: not measured: $(tail -n 2 "$tmp/crc.log" | tr '\n' ' ')"
        continue
      fi
      goal=""; [ "$cycles" = 3000 ] && goal="; the goal is 2.5 or less"
      say "$(awk -v c="$cycles" -v a="$(median "${checked[@]}")" -v b="$(median "${nocrc[@]}")" \
                 -v all="${checked[*]} against ${nocrc[*]}" -v r="$rounds" -v goal="$goal" -v v="${version:-}" 'BEGIN {
        printf "DOSBox %s at cycles=fixed %s, Enter on the dialog to the result screen: %.2f s with the CRC-32 check, " \
               "%.2f s with a CRC-32 that does nothing: ratio %.2f (median of %d rounds: %s%s)", \
               v, c, a, b, (b > 0 ? a / b : 0), r, all, goal }')"
    done
  fi
fi

# ---------------------------------------------------------------- the install under Wine
# The Windows build's unattended install of the demo under Wine against the
# Linux build's, both as whole processes (start to exit, wall time), in
# turn, each on a fresh copy of the demo drive, the median of 11 each. Wine
# runs in a prefix of its own with its wineserver kept running (wineserver
# -p), so that no run pays for starting it; a first run of each is left out.
wine_install() {
  if ! command -v wine >/dev/null || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    say "Unattended install under Wine: skipped, wine or mingw-w64 is not installed."
    return
  fi
  local wbuild=build-bench-windows
  if ! { cmake -S . -B "$wbuild" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
           -DCMAKE_BUILD_TYPE=Release -DWITH_TESTS=OFF >/dev/null &&
         cmake --build "$wbuild" -j "$jobs" --target 3dfxwrec >/dev/null; }; then
    say "Unattended install under Wine: skipped, the Windows build failed."
    return
  fi
  mkdir -p "$tmp/wine/prefix"
  local line
  line=$(WINEPREFIX="$tmp/wine/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    python3 - "$build/3dfxwrec" "$wbuild/3dfxwrec.exe" "$build/demo" "$tmp/wine" <<'EOF'
import os, shutil, statistics, subprocess, sys, time
linux, exe, demo, work = (os.path.realpath(a) for a in sys.argv[1:5])
subprocess.run(["wine", "wineboot", "-i"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
subprocess.run(["wineserver", "-p"])
def run(command):
    folder = os.path.join(work, "drive")
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(demo, folder)
    start = time.perf_counter()
    p = subprocess.run(command + ["--unattended", "--drive", "C=C"], cwd=folder,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    took = time.perf_counter() - start
    if p.returncode != 0 or not p.stdout.startswith(b"Installed"):
        print("Unattended install under Wine: not measured, %s ended with code %d: %s"
              % (command[-1], p.returncode, p.stdout.decode(errors="replace").strip()))
        sys.exit(0)
    return took
try:
    run(["wine", exe]), run([linux])
    times = {"wine": [], "linux": []}
    for _ in range(11):
        times["wine"].append(run(["wine", exe]))
        times["linux"].append(run([linux]))
    version = subprocess.run(["wine", "--version"], stdout=subprocess.PIPE, text=True).stdout.strip()
finally:
    subprocess.run(["wineserver", "-k"])
w, l = statistics.median(times["wine"]), statistics.median(times["linux"])
print("Unattended install under Wine (%s, warm wineserver): %.0f ms, the Linux build's %.1f ms: "
      "ratio %.1f (median of 11 each, start to exit; for information)" % (version, w * 1000, l * 1000, w / l))
EOF
  ) || true
  say "${line:-Unattended install under Wine: not measured.}"
}
wine_install

# ---------------------------------------------------------------- the DOS program's size
front="$build/dos/front.bin"
if [ -f "$front" ]; then
  say "$(python3 - "$front" src/install_layout.h <<'EOF'
import re, struct, sys
b = open(sys.argv[1], "rb").read(32)
limit = int(re.search(r"^#define DOS_PROGRAM_LIMIT (\d+)", open(sys.argv[2]).read(), re.M).group(1))
if b[:2] != b"MZ":
    print("DOS program part: %s holds no MZ program" % sys.argv[1]); sys.exit()
last, pages, _, header_par = struct.unpack("<HHHH", b[2:10])
image = pages * 512 - (512 - last if last else 0)
header = header_par * 16
print("DOS program part: {:,} bytes (MZ header {:,} + load module {:,}) of the {:,} that the "
      "installer file's layout gives it: {:,} to spare".format(image, header, image - header, limit,
                                                               limit - image))
EOF
)"
else
  say "DOS program part: skipped, the DOS build is missing (install nasm)."
fi

say "Load at the end: $(cut -d' ' -f1-3 /proc/loadavg) (one-, five- and fifteen-minute averages)"

if [ "$save" = 1 ]; then
  # Only the "Last results" section is rewritten; what the rest of the file
  # says about the figures stays as it was written.
  {
    echo "Measured $(date -u +%Y-%m-%d) with \`./bench.sh\`, sampling interval ${seconds} s."
    echo
    for r in "${results[@]}"; do echo "- $r"; done
  } >"$tmp/results.md"
  python3 - docs/benchmarks.md "$tmp/results.md" <<'EOF'
import sys
path, results = sys.argv[1], open(sys.argv[2]).read()
lines = open(path).read().split("\n")
try:
    at = lines.index("## Last results")
except ValueError:
    sys.exit("docs/benchmarks.md has no '## Last results' heading to put the figures under")
end = next((i for i in range(at + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
out = lines[:at] + ["## Last results", ""] + results.rstrip("\n").split("\n")
if end < len(lines):
    out += [""] + lines[end:]
open(path, "w").write("\n".join(out).rstrip("\n") + "\n")
EOF
  echo
  echo "Written to docs/benchmarks.md (its Last results section)"
fi
