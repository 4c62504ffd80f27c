#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite:
#   1. the normal build (GCC, optimised with debug info), everything: programs,
#      tools, benchmarks, tests; then the collector's Debian package built,
#      checked and installed in a throw-away root (scripts/test-package-deb.sh)
#   2. the suite built with AddressSanitizer and UndefinedBehaviorSanitizer:
#      the test programs and what they start (target tq_testes)
#   3. the threaded tests built with ThreadSanitizer: their programs and what
#      they start (target tq_testes_threads)
#   4. the libFuzzer targets (clang), each for a bounded time: those alone
#      (target tq_fuzz)
# The sanitizer stages must run every case of the normal build they cover
# (all but those labelled "unsanitized"; the "threaded:" ones): a case the
# normal build lists and a stage does not fails the run.
# Exits non-zero on any failure, and when a test skipped for want of a peer
# this machine provides (socat, a pseudo-terminal). Skipped tests are counted
# and listed apart from the passed ones.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh || exit 1

jobs=$(nproc)
fuzz_seconds=${TQ_FUZZ_SECONDS:-45}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/tests/tsan.supp"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp"

# ccache (installed by install-deps.sh): a run again on the same machine, after
# a change, compiles again only what changed (each build its own flags).
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Does this machine provide the serial-line peers: socat making a
# pseudo-terminal pair? Then no test may skip for want of them.
peers_here=0
if command -v socat >/dev/null 2>&1; then
  probe=$(mktemp -d)
  socat pty,raw,echo=0,link="$probe/a" pty,raw,echo=0,link="$probe/b" >/dev/null 2>&1 &
  probe_pid=$!
  for _ in $(seq 1 100); do
    if [ -e "$probe/a" ] && [ -e "$probe/b" ]; then peers_here=1; break; fi
    kill -0 "$probe_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$probe_pid" 2>/dev/null; wait "$probe_pid" 2>/dev/null
  rm -rf "$probe"
fi
if [ "$peers_here" -eq 1 ]; then
  echo "== socat makes pseudo-terminal pairs here: a test skipped for want of them fails the run"
else
  echo "== no socat pseudo-terminal pair on this machine: the tests that need one skip"
fi

failures=0
passed=0
failed=0
skipped=0
summary=()
skip_list=()

# From CTest's JUnit file: "<cases> <failed> <skipped>", and one line per
# skipped case, "<name><TAB><reason>" (the line GoogleTest prints after
# "Skipped"). A case that did not run for another reason (a missing program)
# counts as failed, as CTest counts it.
junit_counts() {
  awk '/<testcase /{n++; if ($0 ~ /status="fail"/) f++; else if ($0 ~ /status="notrun"/) nr[n]=1}
       /<skipped message="SKIP_/{s++; delete nr[n]}
       END{for (k in nr) f++; printf "%d %d %d\n", n, f, s}' "$1"
}
junit_skips() {
  awk '/<testcase /{match($0, /name="[^"]*"/); name=substr($0, RSTART+6, RLENGTH-7); skip=0; reason=""; want=0}
       /<skipped message="SKIP_/{skip=1}
       want && reason == "" {reason=$0; want=0}
       /: Skipped$/{want=1}
       /<\/testcase>/{if (skip) printf "%s\t%s\n", name, reason}' "$1"
}

run_ctest() {   # <build dir> <label> [ctest args...]
  local dir=$1 name=$2; shift 2
  local log="$dir/ctest.log" junit
  junit="$(cd "$dir" && pwd)/ctest-junit.xml"
  rm -f "$junit"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --output-junit "$junit" "$@") 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  if [ ! -f "$junit" ]; then
    summary+=("$name: no test results (ctest exit $rc)"); failures=$((failures + 1))
    return
  fi
  local n f s needed=0
  read -r n f s < <(junit_counts "$junit")
  while IFS=$'\t' read -r test reason; do
    [ -n "$test" ] || continue
    if [ "$peers_here" -eq 1 ] && grep -qiE 'socat|pseudo-terminal' <<<"$reason"; then
      needed=$((needed + 1))
      skip_list+=("$name: $test: $reason  [FAILS: this machine has socat and pseudo-terminals]")
    else
      skip_list+=("$name: $test: $reason")
    fi
  done < <(junit_skips "$junit")
  passed=$((passed + n - f - s)); failed=$((failed + f + needed)); skipped=$((skipped + s - needed))
  local note=""
  [ "$needed" -eq 0 ] || note=" ($needed of them for want of socat or a pseudo-terminal, which this machine has: failures)"
  summary+=("$name: $((n - f - s)) passed, $f failed, $s skipped$note (ctest exit $rc)")
  [ "$rc" -eq 0 ] && [ "$needed" -eq 0 ] || failures=$((failures + 1))
}

build() {   # <build dir> <target or "all"> <cmake args...>
  local dir=$1 target=$2; shift 2
  cmake -S "$here" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null && cmake --build "$dir" -j "$jobs" --target "$target"
}

# The names of the cases CTest lists in a build, sorted: <build dir> [ctest args...]
# Without GoogleTest's "  # GetParam() = ..." comment, and a parameter printed
# as its bytes ("12-byte object <...>") as "object": those bytes hold addresses
# and padding that differ from one build to the next.
case_names() {
  local dir=$1; shift
  (cd "$dir" && ctest -N "$@") | sed -n 's/^ *Test *#[0-9]*: //p' | sed 's/  # GetParam() = .*$//' |
    sed -E 's/[0-9]+-byte object <[^>]*>/object/g' | sort
}

# A stage runs every case of the normal build it covers: <stage dir> <label>
# <ctest args selecting them in the normal build> -- <ctest args in the stage>
same_cases() {
  local dir=$1 name=$2; shift 2
  local ref=() stage=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do ref+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  stage=("$@")
  if [ "$release_built" -ne 1 ]; then
    summary+=("$name: not compared with the normal build (it failed)")
    return
  fi
  local missing extra
  missing=$(comm -23 <(case_names build/release "${ref[@]}") <(case_names "$dir" "${stage[@]}"))
  extra=$(comm -13 <(case_names build/release "${ref[@]}") <(case_names "$dir" "${stage[@]}"))
  if [ -n "$missing$extra" ]; then
    [ -z "$missing" ] || printf '%s: missing from this stage: %s\n' "$name" "$missing"
    [ -z "$extra" ] || printf '%s: not in the normal build: %s\n' "$name" "$extra"
    summary+=("$name: its cases differ from the normal build's ($(grep -c . <<<"$missing") missing, $(grep -c . <<<"$extra") more)")
    failures=$((failures + 1))
  else
    summary+=("$name: the same $(case_names "$dir" "${stage[@]}" | wc -l) cases as the normal build")
  fi
}

release_built=0
echo "== normal build"
if build build/release all -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
  release_built=1
  run_ctest build/release release
else
  summary+=("release: build failed"); failures=$((failures + 1))
fi

echo "== the collector's Debian package: contents, lintian, install, start, stop, purge"
if [ "$(id -u)" -ne 0 ]; then
  skipped=$((skipped + 1)); skip_list+=("package-deb: its install in a throw-away root needs root")
elif bash scripts/test-package-deb.sh > build/package-deb.log 2>&1; then
  passed=$((passed + 1)); summary+=("package-deb: $(tail -1 build/package-deb.log)")
else
  tail -40 build/package-deb.log
  failed=$((failed + 1)); failures=$((failures + 1)); summary+=("package-deb: FAILED (build/package-deb.log)")
fi

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
if build build/asan tq_testes -DCMAKE_BUILD_TYPE=Debug -DTQ_SANITIZE="address;undefined" -DTQ_BUILD_BENCH=OFF; then
  run_ctest build/asan asan-ubsan
  same_cases build/asan asan-ubsan -LE unsanitized --
else
  summary+=("asan-ubsan: build failed"); failures=$((failures + 1))
fi

echo "== ThreadSanitizer (threaded tests)"
if build build/tsan tq_testes_threads -DCMAKE_BUILD_TYPE=Debug -DTQ_SANITIZE=thread -DTQ_BUILD_BENCH=OFF; then
  run_ctest build/tsan tsan -R '^threaded:'
  same_cases build/tsan tsan -R '^threaded:' -- -R '^threaded:'
else
  summary+=("tsan: build failed"); failures=$((failures + 1))
fi

echo "== fuzz targets, ${fuzz_seconds}s each"
if build build/fuzz tq_fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
     -DTQ_SANITIZE="address;undefined" -DTQ_BUILD_FUZZ=ON -DTQ_BUILD_TESTS=OFF -DTQ_BUILD_BENCH=OFF -DTQ_BUILD_GUI=OFF; then
  for f in build/fuzz/tests/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    corpus="build/fuzz/corpus/$name"; mkdir -p "$corpus"
    seeds="tests/fuzz/corpus/$name"
    [ -d "$seeds" ] || seeds=""
    if "$f" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
         "$corpus" $seeds > "build/fuzz/$name.log" 2>&1; then
      passed=$((passed + 1)); summary+=("fuzz $name: ok")
    else
      tail -40 "build/fuzz/$name.log"
      failed=$((failed + 1)); failures=$((failures + 1)); summary+=("fuzz $name: FAILED")
    fi
  done
else
  summary+=("fuzz: build failed"); failures=$((failures + 1))
fi

echo
echo "== summary"
printf '%s\n' "${summary[@]}"
if [ ${#skip_list[@]} -gt 0 ]; then
  echo "skipped:"
  printf '  %s\n' "${skip_list[@]}"
fi
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failures" -eq 0 ]
