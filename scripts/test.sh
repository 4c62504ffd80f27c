#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite:
#   1. the normal build (GCC, optimised with debug info), benchmarks built too
#   2. the suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#   3. the threaded tests built with ThreadSanitizer
#   4. the libFuzzer targets (clang), each for a bounded time
# Exits non-zero on any failure.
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

failures=0
passed=0
failed=0
summary=()

run_ctest() {   # <build dir> <label> [ctest args...]
  local dir=$1 name=$2; shift 2
  local log="$dir/ctest.log"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [ -n "$line" ]; then
    local total nfail
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    nfail=$(sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
    passed=$((passed + total - nfail)); failed=$((failed + nfail))
  fi
  summary+=("$name: ${line:-no tests run} (exit $rc)")
  [ "$rc" -eq 0 ] || failures=$((failures + 1))
}

build() {   # <build dir> <cmake args...>
  local dir=$1; shift
  cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs"
}

echo "== normal build"
if build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
  run_ctest build/release release
else
  summary+=("release: build failed"); failures=$((failures + 1))
fi

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
if build build/asan -DCMAKE_BUILD_TYPE=Debug -DTQ_SANITIZE="address;undefined" -DTQ_BUILD_BENCH=OFF; then
  run_ctest build/asan asan-ubsan
else
  summary+=("asan-ubsan: build failed"); failures=$((failures + 1))
fi

echo "== ThreadSanitizer (threaded tests)"
if build build/tsan -DCMAKE_BUILD_TYPE=Debug -DTQ_SANITIZE=thread -DTQ_BUILD_BENCH=OFF; then
  run_ctest build/tsan tsan -R '^threaded:'
else
  summary+=("tsan: build failed"); failures=$((failures + 1))
fi

echo "== fuzz targets, ${fuzz_seconds}s each"
if build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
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
echo "$passed passed, $failed failed"
[ "$failures" -eq 0 ]
