#!/usr/bin/env bash
# Builds the package of the four programs in build/package (no tests, no
# benchmarks):
#   build/package/package/TQ_Supervisorio-TQ4_<v>-TQ3_<v>-TQ9_<v>-Home_<v>-Linux.tar.gz
#       the installed layout (lib/oltrix-tq, bin, share); unpack it with
#       tar -xzf <file> -C ~/.local --strip-components=1
#   build/package/package/updates/<program>-<version>.tar.gz
#       for each relay program, the archive of its version folder: what
#       "update_publish publish" signs for the update server.
# Extra arguments go to CMake's configure step (for example
# -DTQ_UPDATE_PUBLIC_KEY=<key> -DTQ_UPDATE_SERVER=https://host, or
# -DTQ_VERSAO_Doza_TQ4=1.0.6 for a release with a higher version).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
build=build/package
# A version given once (-DTQ_VERSAO_...) is not kept for the next package.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQ_BUILD_TESTS=OFF -DTQ_BUILD_BENCH=OFF -U "TQ_VERSAO_*" \
  "${launcher[@]}" "$@"
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G TGZ)

# The update archives, from the same install step (stripped like the package).
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage" --strip >/dev/null
mkdir -p "$build/package/updates"
for program in Doza_TQ4 Doza_TQ3 Doza_TQ9; do
  version=$(basename "$(readlink "$stage/lib/oltrix-tq/$program/current")")
  archive="$build/package/updates/$program-$version.tar.gz"
  tar -C "$stage/lib/oltrix-tq/$program/versions/$version" --owner=0 --group=0 --numeric-owner -czf "$archive" .
  echo "update archive: $archive"
done
ls -l "$build"/package/*.tar.gz
