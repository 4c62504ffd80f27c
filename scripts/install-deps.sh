#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need, and the
# npm packages the tests use into node_modules/ of the project. Safe to run again.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config git
  qtbase5-dev qttools5-dev-tools qttools5-dev libqt5serialport5-dev libqt5svg5-dev
  libqcustomplot-dev libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libmodbus-dev socat xvfb xauth
  clang libclang-rt-14-dev
  fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# npm packages of the tests, kept inside the project
if [ -f "$here/package.json" ] && command -v npm >/dev/null 2>&1; then
  if [ ! -d "$here/node_modules" ] || [ "$here/package.json" -nt "$here/node_modules/.installed" ]; then
    (cd "$here" && npm install --no-audit --no-fund && touch node_modules/.installed) \
      || echo "install-deps: npm install failed; tests that need its packages will skip"
  fi
fi
