#!/usr/bin/env bash
# Pictures of the README (docs/tq4_screen.png, docs/tq4_graph_log.png,
# docs/tq4_graph_live.png): builds tools/graph_shot and runs it on a virtual
# display of its own. Ends only the X server it started, by PID.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
command -v Xvfb >/dev/null || bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target graph_shot
disp=""
for n in $(seq 90 140); do [ -e /tmp/.X$n-lock ] || { disp=:$n; break; }; done
[ -n "$disp" ] || { echo "readme_shots: no free display" >&2; exit 1; }
Xvfb "$disp" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 & xpid=$!
trap 'kill "$xpid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${disp#:}" ] && break; sleep 0.1; done
mkdir -p docs
DISPLAY=$disp QT_QPA_PLATFORM=xcb build/release/tools/graph_shot/graph_shot docs
