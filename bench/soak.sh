#!/usr/bin/env bash
# Soak run: "Doza_TQ4 --scan --no-update" offscreen against the relay emulator
# on a socat pseudo-terminal pair, 600 ms serial poll interval, for a given
# time. Prints the program's resident memory at the end of the first minute and
# at the end of the run, the readings logged and the failed exchanges of its
# console lines. Exits non-zero when the program ended before its time.
#
#   bash bench/soak.sh [SECONDS]     (default 3600)
#   TQ_SOAK_BUILD=<dir>  build folder (default build/release, built if needed)
#   TQ_SOAK_KEEP=1       keep the run's folder (logs, console) for a look
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

duration=${1:-3600}
case "$duration" in '' | *[!0-9]*) echo "soak: the duration is a whole number of seconds" >&2; exit 2 ;; esac
[ "$duration" -ge 10 ] || { echo "soak: run at least 10 s" >&2; exit 2; }

build=${TQ_SOAK_BUILD:-build/release}
case "$build" in /*) ;; *) build="$here/$build" ;; esac
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target Doza_TQ4 relay_emulator >/dev/null
program="$build/src/app/Doza_TQ4"
emulator="$build/tools/relay_emulator/relay_emulator"

run=$(mktemp -d /tmp/tq-soak-XXXXXX)
serial="$run/serial"
work="$run/work"
mkdir -p "$serial" "$work/Conf"

socat_pid=""
emulator_pid=""
program_pid=""
stop() {   # <pid>: only the processes started here, by their PIDs
  local pid=$1
  [ -n "$pid" ] || return 0
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}
finish() {
  stop "$program_pid"
  stop "$emulator_pid"
  stop "$socat_pid"
  if [ "${TQ_SOAK_KEEP:-0}" = 1 ]; then
    echo "soak: run folder kept: $run"
  else
    rm -rf "$run"
  fi
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

socat pty,raw,echo=0,link="$serial/relay" pty,raw,echo=0,link="$serial/program" >"$run/socat.log" 2>&1 &
socat_pid=$!
for _ in $(seq 1 100); do
  [ -e "$serial/relay" ] && [ -e "$serial/program" ] && break
  kill -0 "$socat_pid" 2>/dev/null || { echo "soak: socat ended:" >&2; cat "$run/socat.log" >&2; exit 1; }
  sleep 0.05
done
[ -e "$serial/relay" ] && [ -e "$serial/program" ] || { echo "soak: socat made no pseudo-terminals" >&2; exit 1; }

"$emulator" --serial "$serial/relay" --baud 57600 --period 600 >"$run/emulator.log" 2>&1 &
emulator_pid=$!
for _ in $(seq 1 100); do
  grep -q "relay emulator ready" "$run/emulator.log" 2>/dev/null && break
  kill -0 "$emulator_pid" 2>/dev/null || { echo "soak: the emulator ended:" >&2; cat "$run/emulator.log" >&2; exit 1; }
  sleep 0.05
done
grep -q "relay emulator ready" "$run/emulator.log" || { echo "soak: the emulator did not start" >&2; exit 1; }

# The demo's settings: serial mode on the program's end of the pair, 57600 baud,
# no parity, TQ3/TQ4/TQ9 at units 3/1/7, 600 ms serial poll interval.
cat >"$work/Conf/Config.Conf" <<EOF
-> Serial
$serial/program
57600
2
1
8
1.0
3
1
7

-> Firebase
xxxxxxxxxxxxxxxxx-xxxxxxxxxxxxxxxxxxxxx
XX:XX:XX:XX:XX:XX
Nome do Projeto
1

-> TCP IP
192.168.1.160
502
1

-> Comunicacao
COM_RS485
600
60
10
10
EOF

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || true; }

echo "soak: Doza_TQ4 --scan --no-update for ${duration} s (600 ms poll, relay emulator on a socat pair)"
(cd "$work" && QT_QPA_PLATFORM=offscreen exec "$program" --scan --no-update) >"$run/console.log" 2>&1 &
program_pid=$!
start=$(date +%s)
first_minute=""
last=""
peak=0
ended_early=0
while :; do
  sleep 1
  now=$(( $(date +%s) - start ))
  if ! kill -0 "$program_pid" 2>/dev/null; then
    ended_early=1
    wait "$program_pid" 2>/dev/null && code=0 || code=$?
    program_pid=""
    break
  fi
  rss=$(rss_kb "$program_pid")
  if [ -n "$rss" ]; then
    last=$rss
    [ "$rss" -gt "$peak" ] && peak=$rss
    [ -z "$first_minute" ] && [ "$now" -ge 60 ] && first_minute=$rss
  fi
  [ "$now" -ge "$duration" ] && break
done
elapsed=$(( $(date +%s) - start ))
stop "$program_pid"
program_pid=""
status_note=""
[ "$ended_early" = 1 ] && status_note=" (the program ended after ${elapsed} s with status $code)"

console="$run/console.log"
log="$run/Log/LogAddress_1.TQ4"
logged=0
[ -f "$log" ] && logged=$(grep -c '^A' "$log" || true)
reads=$(grep -c '^Read ' "$console" || true)
failed_reads=$(grep -c $'\x1b\\[41m I: ' "$console" || true)
failed_writes=$(grep -c 'Error write' "$console" || true)
cancelled=$(grep -c $'\x1b\\[41m Cancel ' "$console" || true)

echo "run time: ${elapsed} s${status_note}"
echo "resident memory: first minute ${first_minute:-n/a} kB, last minute ${last:-n/a} kB, peak ${peak} kB"
echo "readings logged (Log/LogAddress_1.TQ4): ${logged}; reads on the console: ${reads}"
echo "failed exchanges: $((failed_reads + failed_writes)) (failed reads ${failed_reads}, failed writes ${failed_writes}); cancelled writes ${cancelled}"
if [ "$ended_early" = 1 ]; then
  echo "soak: the program ended before its time; last console lines:" >&2
  tail -20 "$console" >&2
  exit 1
fi
