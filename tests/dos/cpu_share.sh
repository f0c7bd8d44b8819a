#!/usr/bin/env bash
# Measures DOSBox's share of one processor while 3DfxWrec.exe shows its title
# screen: DOSBox's CPU time (user + system, from /proc) over the wall time of
# the measurement, under a private Xvfb display.
#
#   tests/dos/cpu_share.sh [BUILD_DIR] [CYCLES] [SECONDS]
#
# BUILD_DIR defaults to build (it must hold demo/, the demo drive), CYCLES to
# 30000 (the DOSBox tests' fixed speed; "max" and "auto" work too), SECONDS to 20.
set -euo pipefail
build=${1:-build}
cycles=${2:-30000}
seconds=${3:-20}
[ -f "$build/demo/3DfxWrec.exe" ] || { echo "No $build/demo/3DfxWrec.exe: build the demo target first." >&2; exit 1; }
case $cycles in max|auto) cpu_cycles=$cycles ;; *) cpu_cycles="fixed $cycles" ;; esac

work=$(mktemp -d)
xvfb=""
dosbox=""
cleanup() {
  for pid in $dosbox $xvfb; do
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$build/demo" "$work/demo"
printf '@ECHO OFF\r\n3DFXWREC.EXE\r\nEXIT\r\n' > "$work/demo/RUN.BAT"
cat > "$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
autolock=false
[dosbox]
machine=ega
memsize=4
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cycles=$cpu_cycles
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[autoexec]
mount a "$work/demo"
mount c "$work/demo/C"
a:
RUN.BAT
CONF

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start." >&2; exit 1; }

DISPLAY=:$(head -1 "$work/display") HOME=$work SDL_AUDIODRIVER=dummy \
  dosbox -conf "$work/dosbox.conf" -noconsole >"$work/dosbox.log" 2>&1 &
dosbox=$!
sleep 5   # the title screen is up and its stars are moving

# Run time of all DOSBox's threads in nanoseconds (schedstat).
cpu_ns() { local s=0 t; for t in /proc/"$dosbox"/task/*/schedstat; do s=$((s + $(cut -d' ' -f1 "$t"))); done; echo "$s"; }
t0=$(cpu_ns); w0=$(date +%s.%N)
sleep "$seconds"
t1=$(cpu_ns); w1=$(date +%s.%N)
awk -v c=$((t1 - t0)) -v w0="$w0" -v w1="$w1" -v cycles="$cycles" \
  'BEGIN { printf "DOSBox at the title screen, cycles %s: %.3f s CPU in %.2f s, %.2f%% of one processor\n",
           cycles, c / 1e9, w1 - w0, 100 * c / 1e9 / (w1 - w0) }'
