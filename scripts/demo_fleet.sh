#!/usr/bin/env bash
# The site collector on an emulated fleet, on one machine (bash scripts/demo.sh --fleet):
#   1. installs the missing Debian packages (scripts/install-deps.sh)
#   2. builds tq-coletor and relay_emulator (build/release)
#   3. two serial lines, each a socat pseudo-terminal pair under demo/fleet/serial, and one
#      Modbus TCP gateway on a free loopback port: 12 emulated relays of the three models,
#      four on each, answering at the pace of a 57600 baud line
#   4. writes demo/fleet/coletor.toml, checks it, prints the commissioning table (--once)
#   5. starts Mosquitto on a free loopback port (demo/fleet/mosquitto.conf) and
#      mosquitto_sub -v -t 'tq/#', whose live topics go whole to demo/fleet/topics.log
#      (follow them from another terminal with the tail -f command printed)
#   6. runs tq-coletor on it until Ctrl-C (or for --seconds N), its MQTT side on that broker
#      with set-point commands allowed; its logs go to demo/fleet/log/<line name>/Log and
#      .../Event, its queue to demo/fleet/cache, its own messages to this terminal
# Ending it stops the emulators, socat, Mosquitto and mosquitto_sub.
#
#   bash scripts/demo.sh --fleet [--seconds N] [--period SECONDS]
#   TQ_DEMO_BUILD=<dir>  builds in another folder than build/release
#   TQ_DEMO_NO_BUILD=1   installs and builds nothing: the programs already built in that folder
#   TQ_DEMO_DIR=<dir>    the demo's files in another folder than demo/fleet
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

seconds=0
period=600
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) shift; seconds=${1:?--seconds needs a number} ;;
    --period) shift; period=${1:?--period needs a number of seconds} ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo --fleet: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
case "$seconds$period" in *[!0-9]*) echo "demo --fleet: --seconds and --period take whole numbers" >&2; exit 2 ;; esac

build=${TQ_DEMO_BUILD:-build/release}
case "$build" in /*) ;; *) build="$here/$build" ;; esac
if [ "${TQ_DEMO_NO_BUILD:-0}" = 1 ]; then
  echo "== tq-coletor and relay_emulator as built in $build"
else
  echo "== installing what is missing"
  bash scripts/install-deps.sh
  echo "== building tq-coletor and relay_emulator ($build)"
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  cmake --build "$build" --target tq-coletor relay_emulator
fi
coletor="$build/src/tq-coletor"
emulator="$build/tools/relay_emulator/relay_emulator"

demo=${TQ_DEMO_DIR:-demo/fleet}
case "$demo" in /*) ;; *) demo="$here/$demo" ;; esac
serial="$demo/serial"
log="$demo/log"
mkdir -p "$serial" "$log"
rm -f "$serial"/*

pids=()
stop_all() {
  # Only the processes started here, by their PIDs, the last started first.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    if kill -0 "${pids[$i]}" 2>/dev/null; then
      kill "${pids[$i]}" 2>/dev/null || true
      wait "${pids[$i]}" 2>/dev/null || true
    fi
  done
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

wait_for() {  # FILE TEXT PID WHAT
  for _ in $(seq 1 100); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    kill -0 "$3" 2>/dev/null || { echo "demo: $4 ended:" >&2; cat "$1" >&2; exit 1; }
    sleep 0.05
  done
  echo "demo: $4 did not start" >&2
  exit 1
}

# The relays of each line: model:unit lists of the emulator.
relays_1="tq4:1-2,tq3:3,tq9:4"
relays_2="tq4:1,tq9:2,tq3:5,tq4:6"
relays_gw="tq4:1,tq4:2,tq3:3,tq9:9"

for n in 1 2; do
  echo "== serial line rs485-$n: socat pseudo-terminal pair in $serial"
  socat pty,raw,echo=0,link="$serial/relays-$n" pty,raw,echo=0,link="$serial/coletor-$n" \
    >"$demo/socat-$n.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    [ -e "$serial/relays-$n" ] && [ -e "$serial/coletor-$n" ] && break
    sleep 0.05
  done
  [ -e "$serial/relays-$n" ] || { echo "demo: socat made no pseudo-terminals" >&2; cat "$demo/socat-$n.log" >&2; exit 1; }
  list_var="relays_$n"
  "$emulator" --serial "$serial/relays-$n" --baud 57600 --wire-time --relay "${!list_var}" --period "$period" \
    >"$demo/emulator-$n.log" 2>&1 &
  pids+=($!)
  wait_for "$demo/emulator-$n.log" "relay emulator ready" "${pids[-1]}" "the emulator of rs485-$n"
  grep "relay emulator ready" "$demo/emulator-$n.log"
done

echo "== Modbus TCP gateway gw-3 on loopback"
"$emulator" --tcp 0 --baud 57600 --wire-time --relay "$relays_gw" --period "$period" >"$demo/emulator-gw.log" 2>&1 &
pids+=($!)
wait_for "$demo/emulator-gw.log" "relay emulator ready" "${pids[-1]}" "the gateway emulator"
grep "relay emulator ready" "$demo/emulator-gw.log"
port=$(sed -n 's/^relay emulator ready: tcp 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$demo/emulator-gw.log")

# [[relay]] tables of a line from its emulator list ("tq4:1-2,tq3:3").
relay_tables() {  # LINE LIST
  local item model first last u
  IFS=, read -ra items <<<"$2"
  for item in "${items[@]}"; do
    model=${item%%:*}
    first=${item#*:}; last=${first#*-}; first=${first%-*}
    for ((u = first; u <= last; u++)); do
      printf '\n[[relay]]\nname = "%s-%s-%d"\nmodel = "%s"\nline = "%s"\nunit = %d\n' \
        "$1" "$model" "$u" "${model^^}" "$1" "$u"
    done
  done
}

echo "== Mosquitto on loopback"
mqtt_port=18830
while (exec 3<>"/dev/tcp/127.0.0.1/$mqtt_port") 2>/dev/null; do mqtt_port=$((mqtt_port + 1)); done
# As root it would switch to the user "mosquitto", who may not read this folder.
printf 'listener %d 127.0.0.1\nallow_anonymous true\nuser %s\n' "$mqtt_port" "$(id -un)" >"$demo/mosquitto.conf"
mosquitto -c "$demo/mosquitto.conf" >"$demo/mosquitto.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$mqtt_port") 2>/dev/null && break
  kill -0 "${pids[-1]}" 2>/dev/null || { echo "demo: mosquitto ended:" >&2; cat "$demo/mosquitto.log" >&2; exit 1; }
  sleep 0.05
done
echo "mosquitto on 127.0.0.1:$mqtt_port"

config="$demo/coletor.toml"
{
  printf '[site]\nname = "demo"\nlog_dir = "%s"\n' "$log"
  for n in 1 2; do
    printf '\n[[line]]\nname = "rs485-%d"\nmode = "serial"\nport = "%s"\nbaud = 57600\nparity = "none"\n' \
      "$n" "$serial/coletor-$n"
    printf 'stop_bits = 1\ntimeout_ms = 500\npoll_ms = 600\n'
  done
  printf '\n[[line]]\nname = "gw-3"\nmode = "tcp"\nhost = "127.0.0.1"\nport = %d\ntimeout_ms = 500\npoll_ms = 1000\n' \
    "$port"
  relay_tables rs485-1 "$relays_1"
  relay_tables rs485-2 "$relays_2"
  relay_tables gw-3 "$relays_gw"
  printf '\n[mqtt]\nurl = "mqtt://127.0.0.1:%d"\nclient_id = "tq-coletor-demo"\ncache_dir = "%s"\n' \
    "$mqtt_port" "$demo/cache"
  printf 'state_interval_s = 60\nallow_writes = true\n'
} >"$config"

echo "== configuration $config"
"$coletor" --check "$config"
echo "== commissioning table (tq-coletor --once)"
"$coletor" --once "$config"

echo "== tq-coletor $config ($([ "$seconds" -gt 0 ] && echo "for $seconds s" || echo "Ctrl-C ends the demo"))"
echo "   logs: $log/<line>/Log (temperatures, alarms) and $log/<line>/Event (TQ4 extremes), e.g."
echo "         $log/rs485-1/Log"
topics="$demo/topics.log"
echo "   MQTT: the live topics (mosquitto_sub -v -t 'tq/#' -p $mqtt_port) go to $topics;"
echo "         follow them from another terminal:"
echo "         tail -f $topics"
echo "         a set-point command:"
echo "         mosquitto_pub -p $mqtt_port -q 1 -t tq/demo/rs485-1-tq4-1/set/alarm/1 -m 140.5"
echo "   below: the collector's own messages"
: >"$topics"
stdbuf -oL mosquitto_sub -p "$mqtt_port" -v -t 'tq/#' >"$topics" 2>&1 &
pids+=($!)
"$coletor" "$config" &
pids+=($!)
coletor_pid=${pids[-1]}
if [ "$seconds" -gt 0 ]; then
  sleep "$seconds"
  kill -TERM "$coletor_pid"
fi
status=0
wait "$coletor_pid" || status=$?
echo "== log files"
find "$log" -type f | sort
echo "== live topics: $topics ($(wc -l <"$topics") messages)"
exit "$status"
