#!/usr/bin/env bash
# Tests the collector's Debian package (scripts/package-deb.sh), as root:
#   - builds it, and a second one with the next version for the upgrade;
#   - its contents: the files, the conffiles, the stripped program and its
#     debug symbols apart, the unit (the repository's, paths changed,
#     hardening kept), the version from cmake/TQVersoes.cmake, lintian with no
#     error;
#   - installs, upgrades, starts, stops, removes and purges it in a throw-away
#     root: an overlay of this machine's own root in a private mount
#     namespace (nothing reaches the real system, no network needed). systemd
#     does not run there: a policy-rc.d that records and refuses (status 101)
#     shows what the maintainer scripts ask of it, and the service is started
#     as its unit says (ExecCondition, ExecStart, User, Group) under chroot,
#     against the relay emulator on loopback, with a notify socket of its own.
# Ends with status 0 when every check passed; the first failed check ends it
# with status 1 and says what it found.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

passed=0
ok() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# ------------------------------------------------------- in the throw-away root
if [ "${1:-}" = --inside ]; then
  : "${OLD_DEB:?}" "${NEW_DEB:?}" "${OLD_VERSION:?}" "${NEW_VERSION:?}" "${EMULATOR:?}" "${SCRATCH:?}"
  passed=${PASSED:-0}
  mount -t tmpfs tmpfs "$SCRATCH"
  mkdir "$SCRATCH/upper" "$SCRATCH/work" "$SCRATCH/root"
  mount -t overlay overlay -o "lowerdir=/,upperdir=$SCRATCH/upper,workdir=$SCRATCH/work" "$SCRATCH/root" ||
    fail "no overlay of / could be mounted (root and overlayfs needed)"
  R=$SCRATCH/root
  mount -t proc proc "$R/proc"
  mount --rbind /dev "$R/dev"
  mount -t tmpfs tmpfs "$R/run"
  mount -t tmpfs tmpfs "$R/tmp"
  cp "$OLD_DEB" "$NEW_DEB" "$R/tmp/"
  old=/tmp/$(basename "$OLD_DEB")
  new=/tmp/$(basename "$NEW_DEB")

  pids=()
  cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  }
  trap cleanup EXIT

  in_root() {
    chroot "$R" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@" </dev/null
  }
  # A machine without the package nor its user, whatever this one has.
  if in_root dpkg-query -W tq-coletor >/dev/null 2>&1; then in_root dpkg --purge tq-coletor >/dev/null; fi
  if in_root getent passwd tq-coletor >/dev/null; then in_root deluser --quiet --system tq-coletor >/dev/null; fi
  if in_root getent group tq-coletor >/dev/null; then in_root delgroup --quiet --system tq-coletor >/dev/null; fi
  rm -rf "$R/etc/tq-coletor" "$R/var/lib/tq-coletor"

  # Maintainer scripts see a systemd machine; what they ask of systemd goes
  # through policy-rc.d, which writes it down and refuses it.
  mkdir -p "$R/run/systemd/system"
  cat > "$R/usr/sbin/policy-rc.d" <<'EOF'
#!/bin/sh
echo "$*" >> /tmp/policy-rc.d.log
exit 101
EOF
  chmod 755 "$R/usr/sbin/policy-rc.d"
  asked() { cat "$R/tmp/policy-rc.d.log" 2>/dev/null || true; }
  : > "$R/tmp/policy-rc.d.log"

  config=/etc/tq-coletor/tq-coletor.toml
  unit=/lib/systemd/system/tq-coletor.service
  wants=/etc/systemd/system/multi-user.target.wants/tq-coletor.service
  # A value of the installed unit, with its quoting as the shell reads it.
  unit_value() { sed -n "s/^$1=//p" "$R$unit"; }
  condition_passes() {
    local -a cmd
    eval "cmd=($(unit_value ExecCondition))"
    in_root setpriv --reuid=tq-coletor --regid=tq-coletor --init-groups "${cmd[@]}" >/dev/null 2>&1
  }

  # --- installation: the user, the state folder, the unit enabled, nothing started
  # As the README says (apt install ./file), less the recommended logrotate:
  # nothing is downloaded, the dependencies are this machine's.
  out=$(in_root apt-get install -y --no-install-recommends "$old" 2>&1) || fail "apt-get install $old: $out"
  [ "$(in_root dpkg-query -W -f='${Status} ${Version}' tq-coletor)" = "install ok installed $OLD_VERSION" ] ||
    fail "not installed: $(in_root dpkg-query -W -f='${Status} ${Version}' tq-coletor)"
  IFS=: read -r _ _ uid _ _ home shell <<< "$(in_root getent passwd tq-coletor)" || fail "no user tq-coletor"
  [ "$uid" -lt 1000 ] && [ "$home" = /var/lib/tq-coletor ] && [ "$shell" = /usr/sbin/nologin ] ||
    fail "user tq-coletor: uid $uid, home $home, shell $shell"
  in_root id -nG tq-coletor | tr ' ' '\n' | grep -qx tq-coletor || fail "user tq-coletor not in its group"
  in_root id -nG tq-coletor | tr ' ' '\n' | grep -qx dialout || fail "user tq-coletor not in dialout"
  [ "$(in_root stat -c %U:%G /var/lib/tq-coletor)" = tq-coletor:tq-coletor ] || fail "/var/lib/tq-coletor not the user's"
  ok "installed: system user tq-coletor (uid $uid, no login shell, home /var/lib/tq-coletor, dialout), its state folder"
  [ "$(readlink "$R$wants")" = "$unit" ] || fail "unit not enabled: $wants -> $(readlink "$R$wants")"
  [ -z "$(asked)" ] || fail "the installation with the sample configuration asked systemd: $(asked)"
  grep -q "edit $config" <<< "$out" || fail "no word on editing the configuration: $out"
  [ -n "$(unit_value ExecCondition)" ] || fail "the unit has no ExecCondition"
  ! condition_passes || fail "the unit's ExecCondition lets the sample configuration start"
  ok "the unit is enabled and nothing is started while $config is the sample (ExecCondition skips it at boot too)"
  in_root dpkg-query -W -f='${Conffiles}\n' tq-coletor | awk 'NF {print $1}' | sort > "$SCRATCH/conffiles"
  printf '%s\n' /etc/logrotate.d/tq-coletor "$config" | diff - "$SCRATCH/conffiles" >&2 ||
    fail "dpkg does not know the conffiles"
  ok "dpkg keeps $config and /etc/logrotate.d/tq-coletor as conffiles"

  # --- an edited configuration that does not fit is not started
  printf '\n[site2]\n' >> "$R$config"
  out=$(in_root dpkg -i "$old" 2>&1) || fail "dpkg -i $old again: $out"
  grep -qx '\[site2\]' "$R$config" || fail "installing again replaced the edited $config"
  grep -q "does not fit" <<< "$out" || fail "no word on the configuration that does not fit: $out"
  [ -z "$(asked)" ] || fail "a configuration that does not fit was started: $(asked)"
  ok "an edited configuration that does not fit: said so, not started"

  # --- the relay emulator on loopback and a configuration for it
  "$EMULATOR" --tcp 0 --relay tq4:1 > "$SCRATCH/emulator.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do
    grep -q "ready: tcp" "$SCRATCH/emulator.out" && break
    kill -0 "${pids[-1]}" 2>/dev/null || fail "relay emulator ended: $(cat "$SCRATCH/emulator.out")"
    sleep 0.1
  done
  port=$(sed -n 's/.*ready: tcp [0-9.]*:\([0-9]*\).*/\1/p' "$SCRATCH/emulator.out")
  [ -n "$port" ] || fail "relay emulator not ready: $(cat "$SCRATCH/emulator.out")"
  cat > "$R$config" <<EOF
# edited on site
[site]
name = "teste"
log_dir = "/var/lib/tq-coletor"

[[line]]
name = "gw-1"
mode = "tcp"
host = "127.0.0.1"
port = $port

[[relay]]
name = "trafo-1"
model = "TQ4"
line = "gw-1"
unit = 1
EOF
  cp "$R$config" "$SCRATCH/edited.toml"

  # --- upgrade: the edited conffile stays, the service is restarted
  out=$(in_root dpkg -i "$new" 2>&1) || fail "dpkg -i $new: $out"
  [ "$(in_root dpkg-query -W -f='${Version}' tq-coletor)" = "$NEW_VERSION" ] || fail "not upgraded to $NEW_VERSION"
  cmp -s "$R$config" "$SCRATCH/edited.toml" || fail "the upgrade changed the edited $config: $(diff "$SCRATCH/edited.toml" "$R$config")"
  ok "upgrade $OLD_VERSION -> $NEW_VERSION keeps the edited $config"
  [ "$(asked)" = "tq-coletor.service restart" ] || fail "the upgrade with a configuration that fits asked: '$(asked)'"
  ok "the upgrade with an edited configuration that fits restarts the service (policy-rc.d asked: $(asked))"
  : > "$R/tmp/policy-rc.d.log"

  # --- started as the unit says: ExecCondition, then ExecStart as User/Group
  condition_passes || fail "the unit's ExecCondition refuses the edited configuration"
  [ "$(unit_value User)" = tq-coletor ] && [ "$(unit_value Group)" = tq-coletor ] &&
    [ "$(unit_value SupplementaryGroups)" = dialout ] || fail "the unit's user or groups changed"
  read -r -a start <<< "$(unit_value ExecStart)"
  [ "${start[*]}" = "/usr/bin/tq-coletor $config" ] || fail "ExecStart=${start[*]}"
  socat -u "UNIX-RECV:$R/run/tq-notify.sock,mode=666" "OPEN:$SCRATCH/notify.log,creat,append" &
  pids+=($!)
  for _ in $(seq 100); do [ -S "$R/run/tq-notify.sock" ] && break; sleep 0.1; done
  [ -S "$R/run/tq-notify.sock" ] || fail "no notify socket"
  chroot --userspec=tq-coletor:tq-coletor --groups=dialout "$R" /usr/bin/env -i NOTIFY_SOCKET=/run/tq-notify.sock \
    "${start[@]}" > "$SCRATCH/service.out" 2>&1 &
  service=$!
  pids+=($service)
  log="$R/var/lib/tq-coletor/gw-1/Log/LogAddress_1.TQ4"
  # Waits (at most a minute) for the relay on line and its first log line.
  for _ in $(seq 600); do
    grep -q "STATUS=1 relays, 1 on line" "$SCRATCH/notify.log" 2>/dev/null && [ -s "$log" ] && break
    kill -0 "$service" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "READY=1" "$SCRATCH/notify.log" || fail "the service never said READY: $(cat "$SCRATCH/service.out")"
  grep -q "STATUS=1 relays, 1 on line" "$SCRATCH/notify.log" ||
    fail "the relay never came on line: $(cat "$SCRATCH/notify.log"; cat "$SCRATCH/service.out")"
  [ -s "$log" ] || fail "no log written in /var/lib/tq-coletor: $(cat "$SCRATCH/service.out")"
  [ "$(in_root stat -c %U "${log#"$R"}")" = tq-coletor ] || fail "the log is not the user's"
  ok "started as its unit says: READY, the relay on line, its log in /var/lib/tq-coletor/gw-1/Log by user tq-coletor"

  # --- stopped as systemctl stop does (SIGTERM): status 0
  kill -TERM "$service"
  rc=0
  wait "$service" || rc=$?
  [ "$rc" -eq 0 ] || fail "SIGTERM ended the service with status $rc: $(cat "$SCRATCH/service.out")"
  grep -q "stopped" "$SCRATCH/service.out" || fail "no 'stopped' line: $(cat "$SCRATCH/service.out")"
  ok "SIGTERM stops it in order, status 0"

  # --- removal: the service stopped first, the configuration and the logs kept
  out=$(in_root dpkg -r tq-coletor 2>&1) || fail "dpkg -r: $out"
  [ "$(asked)" = "tq-coletor.service stop" ] || fail "the removal asked: '$(asked)'"
  [ ! -e "$R/usr/bin/tq-coletor" ] || fail "the program is still there after dpkg -r"
  [ "$(in_root dpkg-query -W -f='${Status}' tq-coletor)" = "deinstall ok config-files" ] || fail "not in config-files state"
  cmp -s "$R$config" "$SCRATCH/edited.toml" || fail "dpkg -r changed $config"
  [ -s "$log" ] || fail "dpkg -r deleted the logs"
  ok "dpkg -r stops the service and keeps $config and /var/lib/tq-coletor"

  # --- purge: the configuration, the logs and the unit's links gone
  out=$(in_root dpkg -P tq-coletor 2>&1) || fail "dpkg -P: $out"
  for gone in /etc/tq-coletor /etc/logrotate.d/tq-coletor /var/lib/tq-coletor "$wants" \
              /etc/systemd/system/tq-coletor.service /var/lib/systemd/deb-systemd-helper-enabled/tq-coletor.service.dsh-also; do
    [ ! -e "$R$gone" ] && [ ! -L "$R$gone" ] || fail "$gone is still there after purge"
  done
  ! in_root dpkg-query -W -f='${Status}' tq-coletor 2>/dev/null | grep -q . ||
    fail "dpkg still knows tq-coletor: $(in_root dpkg-query -W -f='${Status}' tq-coletor)"
  ok "dpkg -P deletes $config, the logs and queue in /var/lib/tq-coletor and the unit's links"

  # --- a configuration put in place before the installation (provisioning,
  # with --force-confold): kept, and the service started
  : > "$R/tmp/policy-rc.d.log"
  mkdir -p "$R/etc/tq-coletor"
  cp "$SCRATCH/edited.toml" "$R$config"
  out=$(in_root dpkg -i --force-confold "$new" 2>&1) || fail "dpkg -i --force-confold $new: $out"
  cmp -s "$R$config" "$SCRATCH/edited.toml" || fail "the installation replaced the provisioned $config"
  [ "$(asked)" = "tq-coletor.service start" ] || fail "the installation with a provisioned configuration asked: '$(asked)'"
  ok "a configuration provisioned before the installation is kept and the service started"
  echo "$passed" > "$SCRATCH.passed"
  exit 0
fi

# ------------------------------------------------------------------ outside
[ "$(id -u)" -eq 0 ] || fail "run as root (it installs the package in a throw-away root)"

# The versions: tq-coletor's in cmake/TQVersoes.cmake, and the next one.
version=$(sed -n 's/^set(_tq_versoes_padrao ".*tq-coletor=\([0-9.]*\).*/\1/p' cmake/TQVersoes.cmake)
[ -n "$version" ] || fail "no version of tq-coletor in cmake/TQVersoes.cmake"
IFS=. read -r major minor patch <<< "$version"
next="$major.$minor.$((patch + 1))"
arch=$(dpkg --print-architecture)

out=$(bash scripts/package-deb.sh -DTQ_VERSAO_tq-coletor="$next" 2>&1) ||
  { echo "$out" >&2; fail "package-deb.sh -DTQ_VERSAO_tq-coletor=$next"; }
out=$(bash scripts/package-deb.sh 2>&1) || { echo "$out" >&2; fail "package-deb.sh"; }
deb=build/deb/tq-coletor_${version}_${arch}.deb
dbgsym=build/deb/tq-coletor-dbgsym_${version}_${arch}.deb
next_deb=build/deb/tq-coletor_${next}_${arch}.deb
for f in "$deb" "$dbgsym" "$next_deb"; do [ -f "$f" ] || fail "no $f"; done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] && [ "$(dpkg-deb -f "$next_deb" Version)" = "$next" ] ||
  fail "versions: $(dpkg-deb -f "$deb" Version), $(dpkg-deb -f "$next_deb" Version)"
ok "packages $deb and $next_deb (-DTQ_VERSAO_tq-coletor), versions from cmake/TQVersoes.cmake"

# Lintian: no error (the build fails on one too; this says it by itself).
lint=$(lintian "$deb" 2>&1) || { echo "$lint" >&2; fail "lintian failed on $deb"; }
! grep -q '^E:' <<< "$lint" || { echo "$lint" >&2; fail "lintian errors"; }
ok "lintian: no error ($(grep -c '^[WI]:' <<< "$lint" || true) warnings or notes)"

# The files, exactly.
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort > build/deb/contents.txt
diff - build/deb/contents.txt >&2 <<'EOF' || fail "the package's files differ from the list above"
/etc/logrotate.d/tq-coletor
/etc/tq-coletor/tq-coletor.toml
/lib/systemd/system/tq-coletor.service
/usr/bin/tq-coletor
/usr/share/doc/tq-coletor/MQTT.md
/usr/share/doc/tq-coletor/README.md
/usr/share/doc/tq-coletor/changelog.gz
/usr/share/doc/tq-coletor/copyright
/usr/share/doc/tq-coletor/examples/mosquitto-tq.acl
/usr/share/man/man8/tq-coletor.8.gz
/usr/share/tq-coletor/tq-coletor.toml
EOF
rm -f build/deb/contents.txt
[ "$(dpkg-deb -f "$deb" Depends | grep -o 'adduser')" = adduser ] || fail "no dependency on adduser"
ok "the files: program, unit, conffiles, sample, logrotate snippet, docs, manual page"

x=$(mktemp -d)
trap 'rm -rf "$x"' EXIT
dpkg-deb -R "$deb" "$x/pkg"
dpkg-deb -x "$dbgsym" "$x/dbg"
printf '%s\n' /etc/tq-coletor/tq-coletor.toml /etc/logrotate.d/tq-coletor | diff - "$x/pkg/DEBIAN/conffiles" >&2 ||
  fail "conffiles"
cmp -s packaging/tq-coletor.toml "$x/pkg/etc/tq-coletor/tq-coletor.toml" &&
  cmp -s packaging/tq-coletor.logrotate "$x/pkg/etc/logrotate.d/tq-coletor" || fail "conffiles not the repository's"
ok "conffiles: the sample configuration and the logrotate snippet, as in packaging/"

# Stripped, with full RELRO; the debug information in the -dbgsym package
# under the program's build id.
sections=$(readelf -S -W "$x/pkg/usr/bin/tq-coletor")
! grep -q '\.debug_\|\.symtab' <<< "$sections" || fail "/usr/bin/tq-coletor is not stripped"
# (readelf's output is taken whole before it is searched: "grep -q" leaving
# early would end readelf by SIGPIPE, a failure under pipefail)
dynamic=$(readelf -d "$x/pkg/usr/bin/tq-coletor")
grep -q 'BIND_NOW' <<< "$dynamic" || fail "/usr/bin/tq-coletor is not linked with -z now"
id=$(readelf -n "$x/pkg/usr/bin/tq-coletor" | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p')
debug="$x/dbg/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
debug_sections=$( [ -f "$debug" ] && readelf -S -W "$debug" 2>/dev/null || true)
grep -q '\.debug_info' <<< "$debug_sections" || fail "no debug information for build id $id"
[ "$(dpkg-deb -f "$dbgsym" Depends)" = "tq-coletor (= $version)" ] || fail "dbgsym Depends"
ok "/usr/bin/tq-coletor stripped, bind-now; its debug information in $(basename "$dbgsym")"

# The unit: every line of packaging/tq-coletor.service but the paths, kept.
u="$x/pkg/lib/systemd/system/tq-coletor.service"
while IFS= read -r line; do
  case "$line" in ''|'#'*|ExecStart=*|Documentation=*) continue ;; esac
  grep -qxF "$line" "$u" || fail "the packaged unit lost '$line'"
done < packaging/tq-coletor.service
grep -qx 'ExecStart=/usr/bin/tq-coletor /etc/tq-coletor/tq-coletor.toml' "$u" || fail "ExecStart: $(grep ExecStart "$u")"
! grep -q '/usr/local\|/etc/tq-coletor\.toml' "$u" || fail "the unit names the manual install's paths"
# (Outside the throw-away root the program and the manual page are not there.)
bad=$(systemd-analyze verify "$u" 2>&1 | grep -v 'is not executable\|man tq-coletor(8)' || true)
[ -z "$bad" ] || fail "systemd-analyze verify: $bad"
ok "the unit: packaging/tq-coletor.service's hardening and settings, the package's paths"

# The emulated relay the installed service polls.
cmake --build build/deb --target relay_emulator >/dev/null

scratch=$(mktemp -d /tmp/tq-deb-root.XXXXXX)
trap 'rm -rf "$x"; rmdir "$scratch" 2>/dev/null || true; rm -f "$scratch.passed"' EXIT
OLD_DEB=$deb NEW_DEB=$next_deb OLD_VERSION=$version NEW_VERSION=$next SCRATCH=$scratch PASSED=$passed \
  EMULATOR=$here/build/deb/tools/relay_emulator/relay_emulator \
  unshare --mount --propagation private -- bash "$0" --inside || exit 1
passed=$(cat "$scratch.passed")
echo "package-deb test: all $passed checks passed"
