#!/usr/bin/env bash
# The Windows stage: cross-builds the Qt-free half of the tree (platform layer, window, INMOD module and
# their tests) with MinGW-w64 and runs its tests with CTest under Wine. Run alone or from scripts/test.sh;
# `scripts/test-windows.sh [build folder]` (default build-windows).
#
# Wine lives in a prefix of its own inside the build folder. One wineserver (-p: it stays up between
# programs) serves the whole stage, and Wine's services are started once before CTest with their output
# sent to the null device: started by the first test instead, they would inherit CTest's pipe and keep
# it open, and CTest would wait for them for ever. The server is stopped at the end with the same
# prefix and TMPDIR it was started with, whatever the outcome.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-windows}
case "$build" in /*) ;; *) build=$top/$build ;; esac
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

echo "== build (Windows, MinGW-w64, static)"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --parallel "$jobs"

export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installers in a fresh prefix
export TMPDIR=$build/tmp
mkdir -p "$WINEPREFIX" "$TMPDIR"
stop_wine() { wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; }
trap stop_wine EXIT

echo "== tests under Wine"
wineserver -p >/dev/null 2>&1
wine wineboot -i </dev/null >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure --parallel "$jobs"

# The transport benchmark's Windows form, once: the ring's rate under Windows semantics, on record beside
# the native figure (printed only; no goal is asserted). Under Wine every kernel-object call and every
# pipe transfer is a round trip to wineserver, so the rates are Wine's, not those of real Windows.
echo "== transport benchmark under Wine"
wine "$build/bench/bench_transport.exe" --rounds 1 --scale 0.25 </dev/null
