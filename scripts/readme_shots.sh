#!/usr/bin/env bash
# Pictures of the README, on a virtual display of their own:
#   - docs/tq4_screen.png, docs/tq4_graph_log.png, docs/tq4_graph_live.png and,
#     with --history instead, docs/tq4_history.png, docs/tq4_band_chart.png,
#     docs/tq4_map.png: tools/graph_shot
#   - docs/software_tq.png: the home screen program scanning the emulator's three
#     relays (scripts/demo.sh --home on this display), with the TQ3, TQ4 and TQ9
#     screens opened from its buttons
# Ends only the processes it started, by PID.
#
#   bash scripts/readme_shots.sh [--graphs | --history | --home]   (default: all)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
what=${1:-all}
case "$what" in all|--graphs|--history|--home) ;; *) echo "readme_shots: unknown option $what" >&2; exit 2 ;; esac
bash scripts/install-deps.sh --shots
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target graph_shot Software_TQ relay_emulator
disp=""
for n in $(seq 90 140); do [ -e /tmp/.X$n-lock ] || { disp=:$n; break; }; done
[ -n "$disp" ] || { echo "readme_shots: no free display" >&2; exit 1; }
Xvfb "$disp" -screen 0 1980x1270x24 -nolisten tcp >/dev/null 2>&1 & xpid=$!
demo_pid=""
cleanup() {
  if [ -n "$demo_pid" ] && kill -0 "$demo_pid" 2>/dev/null; then
    # The program (the demo's child), then the demo itself ends its peers.
    for p in $(pgrep -P "$demo_pid" -x Software_TQ || true); do kill "$p" 2>/dev/null || true; done
    wait "$demo_pid" 2>/dev/null || true
  fi
  kill "$xpid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${disp#:}" ] && break; sleep 0.1; done
mkdir -p docs
shot=build/release/tools/graph_shot/graph_shot
if [ "$what" = all ] || [ "$what" = --graphs ]; then
  DISPLAY=$disp QT_QPA_PLATFORM=xcb "$shot" docs
fi
if [ "$what" = all ] || [ "$what" = --history ]; then
  DISPLAY=$disp QT_QPA_PLATFORM=xcb "$shot" docs --history
fi
if [ "$what" = all ] || [ "$what" = --home ]; then
  log=build/release/readme_shots_demo.log
  DISPLAY=$disp TQ_DEMO_BUILD=build/release bash scripts/demo.sh --home >"$log" 2>&1 & demo_pid=$!
  x() { DISPLAY=$disp xdotool "$@"; }
  # A window by its exact title, within 60 s.
  janela() {
    local id=""
    for _ in $(seq 600); do
      id=$(x search --name "^$1\$" 2>/dev/null | head -1 || true)
      [ -n "$id" ] && { echo "$id"; return 0; }
      kill -0 "$demo_pid" 2>/dev/null || { echo "readme_shots: the demo ended:" >&2; cat "$log" >&2; return 1; }
      sleep 0.1
    done
    echo "readme_shots: no window \"$1\"" >&2; cat "$log" >&2; return 1
  }
  home=$(janela "Supervisório TQ")
  x windowmove "$home" 0 0
  sleep 2
  # The picture buttons TQ3, TQ4, TQ9 (below the menu bar), each opening its
  # screen on top of the home window: moved away before the next click.
  abre() {
    local id
    x mousemove --window "$home" "$1" 130 click 1
    id=$(janela "$2") || exit 1
    x windowmove "$id" "$3" "$4"
    sleep 1
  }
  abre 95 'Relé de Proteção Térmica - TQ3 ' 0 470
  abre 305 'Relé de Proteção Térmica - TQ4' 870 0
  abre 505 'Relé de Proteção Térmica - TQ9' 830 640
  # Ticks of 2.5 s: values, counters and on-line indicators.
  sleep 20
  DISPLAY=$disp import -window root docs/software_tq.png
  echo "readme_shots: docs/software_tq.png"
fi
