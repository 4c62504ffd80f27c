#!/usr/bin/env bash
# Installs the Debian packages the build and the tests use, those missing only.
# Safe to run again.
#
#   bash scripts/install-deps.sh [--xvfb] [--shots]
#     --xvfb   also the virtual display of "scripts/demo.sh --xvfb"
#     --shots  also what scripts/readme_shots.sh uses: the virtual display, a
#              window mover and a screen grabber
set -euo pipefail

packages=(
  # the site collector: its TOML configuration, systemd readiness and watchdog
  libtomlplusplus-dev libsystemd-dev
  # the collector's MQTT side: libmosquitto; the broker and its command-line
  # clients for the tests and the demo (openssl, below, makes the TLS test's CA)
  libmosquitto-dev mosquitto mosquitto-clients
  # compilers and build
  build-essential cmake ninja-build pkg-config
  # a compiler cache: the test command's four builds share the unchanged objects
  ccache
  # the collector's Debian package (scripts/package-deb.sh): its library
  # dependencies (dpkg-shlibdeps) and its check; its test installs it in a
  # throw-away root (adduser, a dependency) and checks the unit (systemd-analyze)
  dpkg-dev lintian adduser systemd
  # Qt 5: Core, Network, Widgets, PrintSupport, Test (qtbase5-dev); serial ports;
  # Qt's Portuguese for its own dialogs and buttons (qtbase_pt_BR.qm)
  qtbase5-dev libqt5serialport5-dev qttranslations5-l10n
  # the font configuration the start reads ahead
  libfontconfig-dev
  # plots: QCustomPlot 2.1 (its Qt 5 build)
  libqcustomplot-dev
  # tests: GoogleTest; the real Modbus peers (libmodbus, socat pseudo-terminals);
  # a font for the widgets the GUI tests draw offscreen
  libgtest-dev libmodbus-dev socat fonts-dejavu-core
  # the collector's logrotate snippet, run on a folder of the test's own
  logrotate
  # a private session bus for the desktop-notice tests
  dbus-daemon
  # the libFuzzer targets of scripts/test.sh
  clang libclang-rt-14-dev
  # HTTPS clients (libcurl): the cloud database and the self-update; JSON; a
  # local HTTP server (cpp-httplib) for the database emulator and the update tests
  libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev ca-certificates
  # self-update: Ed25519 and SHA-256, unpacking, the question dialog (tested on
  # a virtual display)
  libsodium-dev libarchive-dev libwxgtk3.2-dev xvfb xauth xdotool
  # the relay programs' windows closed on a virtual display as a window manager does (xcb)
  libxcb1-dev
  # self-signed certificates for the tests that HTTPS is always verified
  openssl
  # the collector's /metrics page: its format checked by promtool and scraped by
  # a real Prometheus server in the tests
  prometheus
)
# The database comparison test runs the npm package firebase-server under node;
# a node that is already there (with its npm) is kept.
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)
for a in "$@"; do
  case "$a" in
    --xvfb) packages+=(xvfb xauth) ;;
    --shots) packages+=(xvfb xauth xdotool imagemagick) ;;
    *) echo "install-deps: unknown option $a" >&2; exit 2 ;;
  esac
done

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
