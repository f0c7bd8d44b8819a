#!/usr/bin/env bash
# The share of one core that the window (3dfxwrec) or DOSBox running the DOS
# build takes at the title screen, stars moving, on a copy of the demo drive
# under a virtual X display: the run time of all the process's threads
# (/proc/PID/task/*/schedstat, in nanoseconds; utime + stime from
# /proc/PID/stat where the kernel keeps no schedstat) over the wall time of
# the sample. bench.sh takes its figures here.
#
#   scripts/cpu-share.sh [OPTIONS] window|dosbox
#
#   --build DIR    the build folder that holds 3dfxwrec and demo/ (default build)
#   --seconds N    the wall time of the sample (default 20)
#   --warmup N     seconds from the start to the sample (default 3)
#   --sound        the window plays its sound into SDL's disk driver (/dev/null)
#                  instead of running muted with the dummy driver
#   --cycles C     DOSBox's cycles: a number (fixed cycles), auto or max (default auto)
#   --machine M    DOSBox's machine type (default svga_s3)
#   --display D    the X display to use; without it a private Xvfb is started
#   --value        print only the share, in per cent
#
# Exit code 1, with the reason on standard error, when the process ended or
# did not show the title screen; 2 for a wrong command line.
set -euo pipefail
usage() { sed -n '2,/^set /{/^#/p}' "$0" | sed 's/^# \{0,1\}//'; }
build=build seconds=20 warmup=3 sound=0 cycles=auto machine=svga_s3 display="" value=0 what=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift ;;
    --seconds) seconds=$2; shift ;;
    --warmup) warmup=$2; shift ;;
    --sound) sound=1 ;;
    --cycles) cycles=$2; shift ;;
    --machine) machine=$2; shift ;;
    --display) display=$2; shift ;;
    --value) value=1 ;;
    -h|--help) usage; exit 0 ;;
    window|dosbox) what=$1 ;;
    *) echo "cpu-share.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$what" ] || { echo "cpu-share.sh: say what to measure: window or dosbox (try --help)" >&2; exit 2; }
fail() { echo "cpu-share.sh: $*" >&2; exit 1; }
[ -f "$build/demo/3DfxWrec.exe" ] || fail "no $build/demo/3DfxWrec.exe: build the demo target first."

work=$(mktemp -d "${TMPDIR:-/tmp}/3dfxwrec-cpu-XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cp -r "$build/demo" "$work/demo"

if [ -z "$display" ]; then
  command -v Xvfb >/dev/null || fail "Xvfb is not installed (scripts/deps.sh test)."
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start."
  display=":$(head -1 "$work/display")"
fi

if [ "$what" = window ]; then
  launcher=$(realpath "$build/3dfxwrec")
  [ -x "$launcher" ] || fail "no $build/3dfxwrec: build it first."
  if [ "$sound" = 1 ]; then
    (cd "$work/demo" && DISPLAY="$display" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
       exec "$launcher" --drive C=C) >"$work/app.log" 2>&1 &
  else
    (cd "$work/demo" && DISPLAY="$display" SDL_AUDIODRIVER=dummy \
       exec "$launcher" --drive C=C --mute) >"$work/app.log" 2>&1 &
  fi
else
  command -v dosbox >/dev/null || fail "dosbox is not installed (scripts/deps.sh test)."
  case $cycles in max|auto) cpu_cycles=$cycles ;; *) cpu_cycles="fixed $cycles" ;; esac
  sed -e "s/@MACHINE@/$machine/" -e "s/@CYCLES@/$cpu_cycles/" -e "s|@DEMO@|$work/demo|" \
    "$(dirname "$0")/dosbox.conf.in" >"$work/dosbox.conf"
  (cd "$work" && DISPLAY="$display" HOME="$work" SDL_AUDIODRIVER=dummy \
     exec dosbox -conf "$work/dosbox.conf") >"$work/app.log" 2>&1 &
fi
pid=$!
pids+=("$pid")
sleep "$warmup"
kill -0 "$pid" 2>/dev/null || fail "$what ended before the sample: $(tail -n 3 "$work/app.log" | tr '\n' ' ')"
# The title's light red on the screen shows that the title screen is up.
if command -v xwd >/dev/null && command -v convert >/dev/null &&
   ! DISPLAY="$display" xwd -root -silent | convert xwd:- -format %c histogram:info:- | grep -qi 'FF5555'; then
  fail "the screen shows no title screen after $warmup s: $(tail -n 3 "$work/app.log" | tr '\n' ' ')"
fi

cpu_ns() {
  local sum=0 t have=0
  for t in /proc/"$pid"/task/*/schedstat; do
    [ -r "$t" ] || continue
    sum=$((sum + $(cut -d' ' -f1 "$t"))); have=1
  done
  if [ "$have" = 1 ]; then echo "$sum"; return; fi
  sed 's/.*) //' "/proc/$pid/stat" | awk -v hz="$(getconf CLK_TCK)" '{ printf "%.0f", ($12 + $13) * 1e9 / hz }'
}
c0=$(cpu_ns); w0=$(date +%s.%N)
sleep "$seconds"
c1=$(cpu_ns); w1=$(date +%s.%N)
kill -0 "$pid" 2>/dev/null || fail "$what ended during the sample."
awk -v c="$((c1 - c0))" -v w0="$w0" -v w1="$w1" -v value="$value" -v what="$what" -v cycles="$cycles" 'BEGIN {
  share = 100 * c / 1e9 / (w1 - w0)
  if (value) { printf "%.2f\n", share; exit }
  name = what == "window" ? "The window" : "DOSBox (cycles " cycles ")"
  printf "%s at the title screen: %.2f%% of one core (%.3f s of CPU in %.1f s)\n", name, share, c / 1e9, w1 - w0 }'
