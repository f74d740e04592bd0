#!/usr/bin/env bash
# Runs libFuzzer targets from tests/fuzz. Usage: scripts/fuzz.sh TARGET|all SECONDS
#   TARGET   one of the files of tests/fuzz/targets without .cpp (graph, passwords, csv, floatparser,
#            encoders, fastload, createtable, odbc), or "all": every target, in parallel bounded by nproc.
#   SECONDS  how long each target runs.
# OMBRIX_FUZZ_JOBS: how many targets run at once (default: nproc).
# Builds the clang fuzz build in build-fuzz/ (OMBRIX_FUZZ_BUILD_DIR) when needed. Each target starts from
# its seed corpus (tests/fuzz/corpus/TARGET) plus what earlier runs found (build-fuzz/fuzz/corpus/TARGET);
# an input that breaks a property or trips a sanitizer is saved in build-fuzz/fuzz/findings/ and makes the
# run fail. Prints each target's executions.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: scripts/fuzz.sh TARGET|all SECONDS}
seconds=${2:?usage: scripts/fuzz.sh TARGET|all SECONDS}
build=${OMBRIX_FUZZ_BUILD_DIR:-$top/build-fuzz}

all_targets() { for f in "$top"/tests/fuzz/targets/*.cpp; do basename "$f" .cpp; done; }

if [ "$target" = all ]; then
  targets=$(all_targets)
else
  [ -f "$top/tests/fuzz/targets/$target.cpp" ] || { echo "fuzz.sh: no target '$target'; targets: $(all_targets | tr '\n' ' ')" >&2; exit 2; }
  targets=$target
fi

if [ -z "${OMBRIX_FUZZ_NO_BUILD:-}" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_FUZZ=ON \
    -DOMBRIX_BUILD_BENCH=OFF >/dev/null
  # shellcheck disable=SC2046
  cmake --build "$build" --parallel "$(nproc)" --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)
fi

out=$build/fuzz
mkdir -p "$out/findings" "$out/logs"
run_one() {
  local t=$1 corpus=$out/corpus/$1
  mkdir -p "$corpus"
  # The seeds join the working corpus; libFuzzer writes new inputs into the first folder only.
  local rc=0
  # The targets' scratch files (databases, CSV files) go to a folder of the build, removed afterwards:
  # a process that libFuzzer ends leaves its temporary folder behind.
  local scratch=$out/tmp/$t
  rm -rf "$scratch"; mkdir -p "$scratch"
  TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$out/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$out/findings/$t-" "$corpus" "$top/tests/fuzz/corpus/$t" \
      >"$out/logs/$t.log" 2>&1 || rc=$?
  rm -rf "$scratch"
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/$t.log" | tail -1)
  if [ "$rc" -ne 0 ]; then
    echo "FINDING $t (exit $rc, ${execs:-?} executions): see $out/logs/$t.log and $out/findings/$t-*"
    grep -E -m3 "PROPERTY FAILED|ERROR: |runtime error" "$out/logs/$t.log" | sed 's/^/    /'
    return 1
  fi
  echo "ok      $t: ${execs:-?} executions in ${seconds}s"
}
export -f run_one
export out seconds top

# One target per core at a time; every target runs to its end even when another has a finding.
rc=0
printf '%s\n' $targets | xargs -P "${OMBRIX_FUZZ_JOBS:-$(nproc)}" -I{} bash -c 'run_one {}' || rc=$?
exit $rc
