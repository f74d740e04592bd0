#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite twice: a normal build, then a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, which fails on any report.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== build (release with debug info)"
scripts/build.sh build
echo "== tests"
ctest --test-dir build --output-on-failure --parallel "$jobs"

echo "== build (address and undefined-behaviour sanitizers)"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DOMBRIX_SANITIZE=address,undefined -DOMBRIX_BUILD_BENCH=OFF
echo "== tests under sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$top/scripts/lsan.supp \
  ctest --test-dir build-asan --output-on-failure --parallel "$jobs" -LE nosanitize

# ---- Third stage: ThreadSanitizer, only where threads meet (the load run's abort and close paths with
# FastLoad's output reader running, and the window counters' fast paths against the plain algorithms).
# Builds only the targets those tests need; runs the tests labelled tsan.
echo "== build (thread sanitizer, load-run targets)"
cmake -S "$top" -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMBRIX_SANITIZE=thread -DOMBRIX_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan --parallel "$jobs" --target loadrun_tests OmbrixTeradata fastload window_tests
echo "== tests under thread sanitizer"
ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" -L tsan

# ---- Windows stage: the Qt-free half cross-built with MinGW-w64 and tested under Wine (the script says
# how it runs Wine).
scripts/test-windows.sh build-windows

# ---- Fuzz stage: every libFuzzer target of tests/fuzz for a bounded time from its corpus, in parallel
# within the machine's cores (clang build in build-fuzz). Any finding fails the run.
echo "== fuzz targets (${OMBRIX_FUZZ_SECONDS:-20} s each)"
scripts/fuzz.sh all "${OMBRIX_FUZZ_SECONDS:-20}"

# ---- Short soak: loads with one random fault each, checked for a clean end (scripts/soak.sh).
echo "== soak (short)"
scripts/soak.sh --runs "${OMBRIX_SOAK_RUNS:-10}" --rows "${OMBRIX_SOAK_ROWS:-200000}" --seed "${OMBRIX_SOAK_SEED:-$RANDOM}" --build build
