#!/usr/bin/env bash
# Builds one benchmark program (build/release unless TQ_BENCH_BUILD says
# otherwise) and runs it with the given arguments; it prints its figures and,
# last, ratio=<ours/peer>.
#
#   bash bench/run_bench.sh NAME [ARGS...]     e.g. bash bench/run_bench.sh startup 10
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?benchmark name}
shift
build=${TQ_BENCH_BUILD:-$here/build/release}
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target "$name" >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$build/bench/$name" "$@"
