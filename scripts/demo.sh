#!/usr/bin/env bash
# A relay program against an emulated relay, on one machine:
#   1. installs the missing Debian packages (scripts/install-deps.sh)
#   2. builds the program (Doza_TQ4, or Doza_TQ3 / Doza_TQ9 / Software_TQ) and relay_emulator
#      (build/release)
#   3. makes a pseudo-terminal pair with socat under demo/serial
#   4. starts the relay emulator on one end (TQ4 at unit 1, TQ3 at 3, TQ9 at 7,
#      temperatures following a transformer's daily load curve)
#   5. prepares the working folder demo/work, whose Conf/Config.Conf points the
#      serial port at the other end
#   6. starts "<program> --scan --no-update" in it
# Closing the program stops the emulator and socat.
# With --cloud, steps 3 and 4 are instead: the database emulator (rtdb_emulator)
# on a free loopback port and the relay emulator as the TQ4's cloud gateway
# writing into it; Doza_TQ4 scans in the mode "COM_Firebase" with
# TQ_DATABASE_URL pointing at the database emulator.
#
#   bash scripts/demo.sh [--tq3 | --tq9 | --home | --cloud] [--xvfb] [--period SECONDS] [-- program options...]
#   bash scripts/demo.sh --fleet [--seconds N] [--period SECONDS]
#     --fleet           the site collector tq-coletor on 12 emulated relays on two serial lines
#                       and one TCP gateway, no display needed (scripts/demo_fleet.sh)
#     --cloud           Doza_TQ4 through the emulated cloud gateway and database (poll every 5 s)
#     --tq3, --tq9      the TQ3 or TQ9 program (Doza_TQ3, Doza_TQ9) instead of Doza_TQ4
#     --home            the home screen program Software_TQ, scanning the three relays
#     --xvfb            run the program on a virtual display (xvfb-run), e.g. on
#                       a machine without a screen; nothing is seen
#     --period SECONDS  length of the emulator's daily load cycle (default 600)
#     -- ...            further options for the program
#   TQ_DEMO_BUILD=<dir> builds in another folder than build/release
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

xvfb=0
cloud=0
period=600
name=Doza_TQ4
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --xvfb) xvfb=1 ;;
    --tq3) name=Doza_TQ3 ;;
    --tq9) name=Doza_TQ9 ;;
    --home) name=Software_TQ ;;
    --cloud) cloud=1 ;;
    --fleet) shift; exec bash "$here/scripts/demo_fleet.sh" "$@" ;;
    --period) shift; period=${1:?--period needs a number of seconds} ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

if [ "$xvfb" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display (DISPLAY is not set): the relay screen needs one." >&2
  echo "      Run this from a desktop session, or with --xvfb to run on a virtual display." >&2
  exit 1
fi

echo "== installing what is missing"
if [ "$xvfb" -eq 1 ]; then
  bash scripts/install-deps.sh --xvfb
else
  bash scripts/install-deps.sh
fi

build=${TQ_DEMO_BUILD:-build/release}
case "$build" in /*) ;; *) build="$here/$build" ;; esac
echo "== building $name and relay_emulator ($build)"
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" --target "$name" relay_emulator rtdb_emulator
program="$build/src/app/$name"
emulator="$build/tools/relay_emulator/relay_emulator"
database="$build/tools/rtdb_emulator/rtdb_emulator"

demo="$here/demo"
serial="$demo/serial"
work="$demo/work"
mkdir -p "$serial" "$work/Conf"
rm -f "$serial/relay" "$serial/program"

socat_pid=""
emulator_pid=""
database_pid=""
stop_peers() {
  # Only the processes started here, by their PIDs.
  if [ -n "$database_pid" ] && kill -0 "$database_pid" 2>/dev/null; then
    kill "$database_pid" 2>/dev/null || true
    wait "$database_pid" 2>/dev/null || true
  fi
  if [ -n "$emulator_pid" ] && kill -0 "$emulator_pid" 2>/dev/null; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  if [ -n "$socat_pid" ] && kill -0 "$socat_pid" 2>/dev/null; then
    kill "$socat_pid" 2>/dev/null || true
    wait "$socat_pid" 2>/dev/null || true
  fi
}
trap stop_peers EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ "$cloud" -eq 1 ]; then
  [ "$name" = Doza_TQ4 ] || { echo "demo: --cloud runs Doza_TQ4 only" >&2; exit 2; }
  echo "== database emulator on loopback"
  "$database" --port 0 >"$demo/database.log" 2>&1 &
  database_pid=$!
  for _ in $(seq 1 100); do
    grep -q "rtdb emulator ready" "$demo/database.log" 2>/dev/null && break
    kill -0 "$database_pid" 2>/dev/null || { echo "demo: the database emulator ended:" >&2; cat "$demo/database.log" >&2; exit 1; }
    sleep 0.05
  done
  url=$(sed -n 's/^rtdb emulator ready: //p' "$demo/database.log")
  [ -n "$url" ] || { echo "demo: the database emulator did not start" >&2; exit 1; }
  echo "   $url"
  echo "== relay emulator as the TQ4's cloud gateway (node AA:BB:CC:DD:EE:FF, address 1)"
  "$emulator" --cloud "$url" --mac AA:BB:CC:DD:EE:FF --address 1 --period "$period" --log-period 5 \
    >"$demo/emulator.log" 2>&1 &
  emulator_pid=$!
  for _ in $(seq 1 100); do
    grep -q "relay emulator ready" "$demo/emulator.log" 2>/dev/null && break
    kill -0 "$emulator_pid" 2>/dev/null || { echo "demo: the emulator ended:" >&2; cat "$demo/emulator.log" >&2; exit 1; }
    sleep 0.05
  done
  grep "relay emulator ready" "$demo/emulator.log" || { echo "demo: the emulator did not start" >&2; exit 1; }
  echo "== working folder $work (Conf/Config.Conf: mode COM_Firebase, poll every 5 s)"
  cat >"$work/Conf/Config.Conf" <<EOF
-> Serial
COM1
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
AA:BB:CC:DD:EE:FF
Nome do Projeto
1

-> TCP IP
192.168.1.160
502
1

-> Comunicacao
COM_Firebase
600
5
10
10
EOF
  echo "== Doza_TQ4 --scan --no-update with TQ_DATABASE_URL=$url (close its window to end the demo)"
  echo "   cloud log: $work/Log/LogAddress_1_Firebase.TQ (written when a graph reloads)"
  export TQ_DATABASE_URL="$url"
  cd "$work"
  status=0
  if [ "$xvfb" -eq 1 ]; then
    xvfb-run -a "$program" --scan --no-update "${extra[@]}" || status=$?
  else
    "$program" --scan --no-update "${extra[@]}" || status=$?
  fi
  exit "$status"
fi

echo "== serial line: socat pseudo-terminal pair in $serial"
socat pty,raw,echo=0,link="$serial/relay" pty,raw,echo=0,link="$serial/program" \
  >"$demo/socat.log" 2>&1 &
socat_pid=$!
for _ in $(seq 1 100); do
  [ -e "$serial/relay" ] && [ -e "$serial/program" ] && break
  kill -0 "$socat_pid" 2>/dev/null || { echo "demo: socat ended:" >&2; cat "$demo/socat.log" >&2; exit 1; }
  sleep 0.05
done
[ -e "$serial/relay" ] && [ -e "$serial/program" ] || { echo "demo: socat made no pseudo-terminals" >&2; exit 1; }

echo "== relay emulator on $serial/relay"
"$emulator" --serial "$serial/relay" --baud 57600 --period "$period" >"$demo/emulator.log" 2>&1 &
emulator_pid=$!
for _ in $(seq 1 100); do
  grep -q "relay emulator ready" "$demo/emulator.log" 2>/dev/null && break
  kill -0 "$emulator_pid" 2>/dev/null || { echo "demo: the emulator ended:" >&2; cat "$demo/emulator.log" >&2; exit 1; }
  sleep 0.05
done
grep "relay emulator ready" "$demo/emulator.log" || { echo "demo: the emulator did not start" >&2; exit 1; }

# The settings file in the program's own format (28 lines): serial mode on the
# program's end of the pair, 57600 baud, no parity, TQ3/TQ4/TQ9 at units 3/1/7,
# 600 ms poll interval; the other entries are the program's defaults.
echo "== working folder $work (Conf/Config.Conf points at $serial/program)"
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

echo "== $name --scan --no-update (close its window to end the demo)"
echo "   temperature logs: $demo/Log"
cd "$work"
status=0
if [ "$xvfb" -eq 1 ]; then
  xvfb-run -a "$program" --scan --no-update "${extra[@]}" || status=$?
else
  "$program" --scan --no-update "${extra[@]}" || status=$?
fi
exit "$status"
