#!/usr/bin/env bash
# Builds the Debian package of the site collector, only the tq-coletor program
# (build/deb, no GUI, no tests):
#   build/deb/tq-coletor_<version>_<arch>.deb          the program and its service
#   build/deb/tq-coletor-dbgsym_<version>_<arch>.deb   its debug information apart
# and runs lintian on it (an error tag fails the build).
#
# The version is tq-coletor's in cmake/TQVersoes.cmake; a release with a higher
# one is built with -DTQ_VERSAO_tq-coletor=<version>. Extra arguments go to
# CMake's configure step, as for scripts/package.sh.
#
# The package holds:
#   /usr/bin/tq-coletor                       stripped
#   /lib/systemd/system/tq-coletor.service    packaging/tq-coletor.service with the
#                                             package's paths and an ExecCondition that
#                                             skips the start while the configuration
#                                             is the sample
#   /etc/tq-coletor/tq-coletor.toml           packaging/tq-coletor.toml, a conffile
#   /etc/logrotate.d/tq-coletor               packaging/tq-coletor.logrotate, a conffile
#   /usr/share/tq-coletor/tq-coletor.toml     the sample as shipped (never edited)
#   /usr/share/doc/tq-coletor/                README.md (the collector's part), MQTT.md,
#                                             examples/mosquitto-tq.acl, copyright, changelog
#   /usr/share/man/man8/tq-coletor.8.gz
# and the maintainer scripts of packaging/deb/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
build=build/deb
# The compile flags are build/release's (objects shared through the compiler
# cache); the link takes full RELRO. A version given once is not kept.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTQ_BUILD_TESTS=OFF -DTQ_BUILD_BENCH=OFF -DTQ_BUILD_GUI=OFF -U "TQ_VERSAO_*" \
  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -Wl,-z,now" "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" --target tq-coletor -j "$(nproc)"

version=$(sed -n 's/^TQ_VERSAO_COLETOR:INTERNAL=//p' "$build/CMakeCache.txt")
if ! [[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "package-deb: no version of tq-coletor in $build/CMakeCache.txt (cmake/TQVersoes.cmake)" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb="$build/tq-coletor_${version}_${arch}.deb"
dbgsym="$build/tq-coletor-dbgsym_${version}_${arch}.deb"
# The date of the sources (the last commit), for the changelog and the files.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH
commit=$(git rev-parse --short HEAD 2>/dev/null || true)

umask 022
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root="$stage/tq-coletor"
dbg="$stage/tq-coletor-dbgsym"
mkdir -p "$root/DEBIAN" "$dbg/DEBIAN"

# The program, stripped; its debug information goes to the -dbgsym package
# under its build id (where gdb looks for it).
install -D -m 755 "$build/src/tq-coletor" "$root/usr/bin/tq-coletor"
build_id=$(readelf -n "$root/usr/bin/tq-coletor" | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p')
if [ ${#build_id} -lt 3 ]; then
  echo "package-deb: tq-coletor has no build id" >&2
  exit 1
fi
debug_file="$dbg/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
mkdir -p "$(dirname "$debug_file")"
objcopy --only-keep-debug --compress-debug-sections "$root/usr/bin/tq-coletor" "$debug_file"
chmod 644 "$debug_file"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/tq-coletor"

# The unit: the repository's, with the package's paths (each change checked:
# a unit that no longer has the line fails here, not on a server).
unit="$root/lib/systemd/system/tq-coletor.service"
install -D -m 644 packaging/tq-coletor.service "$unit"
substitui() {  # pattern replacement
  grep -q "$1" "$unit" || { echo "package-deb: packaging/tq-coletor.service has no line matching '$1'" >&2; exit 1; }
  sed -i "s|$1|$2|" "$unit"
}
# The manual install's comment is not the package's.
sed -i '1,/^\[Unit\]/{/^#/d}' "$unit"
sed -i '1i # Installed by the tq-coletor package: /usr/bin/tq-coletor, configuration in\n# /etc/tq-coletor/tq-coletor.toml (tq-coletor(8)). Override with systemctl edit.' "$unit"
substitui '^Documentation=.*$' 'Documentation=man:tq-coletor(8) file:///usr/share/doc/tq-coletor/README.md'
substitui '^ExecStart=/usr/local/bin/tq-coletor /etc/tq-coletor.toml$' \
  '# Skipped (not failed) while the configuration is still the sample.\nExecCondition=/bin/sh -c '"'"'if cmp -s /etc/tq-coletor/tq-coletor.toml /usr/share/tq-coletor/tq-coletor.toml; then echo "/etc/tq-coletor/tq-coletor.toml is the sample: edit it first" >\&2; exit 1; fi'"'"'\nExecStart=/usr/bin/tq-coletor /etc/tq-coletor/tq-coletor.toml'
if grep -q '/usr/local\|/etc/tq-coletor\.toml' "$unit"; then
  echo "package-deb: the unit still names a path of the manual install:" >&2
  grep -n '/usr/local\|/etc/tq-coletor\.toml' "$unit" >&2
  exit 1
fi

install -D -m 644 packaging/tq-coletor.toml "$root/etc/tq-coletor/tq-coletor.toml"
install -D -m 644 packaging/tq-coletor.toml "$root/usr/share/tq-coletor/tq-coletor.toml"
install -D -m 644 packaging/tq-coletor.logrotate "$root/etc/logrotate.d/tq-coletor"

# Documentation: the README's part on the collector, the MQTT reference, the
# broker ACL example, the manual page.
doc="$root/usr/share/doc/tq-coletor"
mkdir -p "$doc/examples"
# (Its links to the repository's files point at their installed copies.)
awk '/^## The site collector/ {on = 1} on && /^## / && !/^## The site collector/ {exit} on' README.md |
  sed -e 's|(docs/MQTT\.md)|(MQTT.md)|g' -e 's|(packaging/mosquitto-tq\.acl)|(examples/mosquitto-tq.acl)|g' \
      -e 's|(packaging/tq-coletor\.toml)|(/usr/share/tq-coletor/tq-coletor.toml)|g' > "$doc/README.md"
if [ "$(wc -l < "$doc/README.md")" -lt 10 ]; then
  echo "package-deb: README.md has no section '## The site collector'" >&2
  exit 1
fi
install -m 644 docs/MQTT.md "$doc/MQTT.md"
install -m 644 packaging/mosquitto-tq.acl "$doc/examples/mosquitto-tq.acl"
install -m 644 packaging/deb/copyright "$doc/copyright"
date_rfc=$(date -u -R -d "@$SOURCE_DATE_EPOCH")
{
  echo "tq-coletor ($version) stable; urgency=medium"
  echo
  echo "  * Version $version of the site collector${commit:+ (commit $commit)}."
  echo
  echo " -- Oltrix <contato@oltrix.com.br>  $date_rfc"
} | gzip -9n > "$doc/changelog.gz"
mkdir -p "$root/usr/share/man/man8"
gzip -9n < packaging/deb/tq-coletor.8 > "$root/usr/share/man/man8/tq-coletor.8.gz"
chmod 644 "$doc/changelog.gz" "$root/usr/share/man/man8/tq-coletor.8.gz"

# Control: the libraries' packages from the program's links.
install -m 755 packaging/deb/postinst packaging/deb/prerm packaging/deb/postrm "$root/DEBIAN/"
printf '%s\n' /etc/tq-coletor/tq-coletor.toml /etc/logrotate.d/tq-coletor > "$root/DEBIAN/conffiles"
mkdir -p "$stage/shlibs/debian"
printf 'Source: tq-coletor\n\nPackage: tq-coletor\nArchitecture: any\n' > "$stage/shlibs/debian/control"
depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O "$root/usr/bin/tq-coletor" | sed -n 's/^shlibs:Depends=//p')
if [ -z "$depends" ]; then
  echo "package-deb: dpkg-shlibdeps found no library package" >&2
  exit 1
fi
installed_size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@DEPENDS@|$depends|" \
    -e "s|@INSTALLED_SIZE@|$installed_size|" packaging/deb/control.in > "$root/DEBIAN/control"
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum) \
  > "$root/DEBIAN/md5sums"

# The debug symbols' package.
mkdir -p "$dbg/usr/share/doc"
ln -s tq-coletor "$dbg/usr/share/doc/tq-coletor-dbgsym"
cat > "$dbg/DEBIAN/control" <<EOF
Package: tq-coletor-dbgsym
Source: tq-coletor
Version: $version
Auto-Built-Package: debug-symbols
Architecture: $arch
Maintainer: Oltrix <contato@oltrix.com.br>
Installed-Size: $(du -sk --exclude=DEBIAN "$dbg" | cut -f1)
Depends: tq-coletor (= $version)
Section: debug
Priority: optional
Description: debug symbols for tq-coletor
Build-Ids: $build_id
EOF
(cd "$dbg" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum) \
  > "$dbg/DEBIAN/md5sums"

find "$root" "$dbg" -depth -newermt "@$SOURCE_DATE_EPOCH" -print0 | xargs -0 touch -h -d "@$SOURCE_DATE_EPOCH"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
dpkg-deb --root-owner-group -Zxz --build "$dbg" "$dbgsym" >/dev/null

echo "package: $deb"
echo "debug symbols: $dbgsym"
# Warnings and notes are printed; an error fails the build.
lintian --fail-on error "$deb"
echo "lintian: no error"
