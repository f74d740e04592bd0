#!/usr/bin/env bash
# Fault soak of the load run: `ombrix run` loads a generated CSV into a local stand-in database through
# the TeradataWriter and the `fastload` stand-in, each run with one random fault:
#   fastload --crash-after N, --fail-after N, --hang-after N (N random), or SIGINT, SIGTERM or SIGKILL to
#   `ombrix` or to `fastload` at a random moment: anywhere in the load, in its last quarter (moments
#   placed by a timed clean load), or up to 40 ms after the source has handed over its last row.
# A fault whose moment comes after the run has ended is counted as "ended before it".
# After each run it checks:
#   - ombrix ended within 30 s of the fault (a hang: within 30 s of the stall timeout, or, in a build
#     without `ombrix run --stall-timeout`, of the Ctrl-C a user gives it);
#   - the exit code is non-zero whenever the load did not complete;
#   - the table holds exactly the rows the report says were loaded, or the run said it failed;
#   - none of the run's names is left in /dev/shm (the names its processes had mapped) and its fastload
#     process is gone;
#   - the password is in no output of the run, the status file, nor FastLoad's environment or command line.
# Prints one line per run and a table of runs per fault and outcome; exits 1 when any check failed.
#
# Usage: scripts/soak.sh [--runs N] [--rows N] [--seed S] [--build DIR] [--faults K1,K2,...]
#   defaults: 40 runs of 2000000 rows, a random seed (printed, so that a run can be repeated), build/,
#   every fault kind (crash-after fail-after hang-after SIG{INT,TERM,KILL}-{ombrix,fastload}).
# The build folder must hold a built tree (scripts/build.sh build). Work files go to DIR/soak-<pid>/
# and are removed at the end.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=40 rows=2000000 seed=$RANDOM build=$top/build faults=""
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --faults) faults=$2; shift 2 ;;
    *) echo "usage: scripts/soak.sh [--runs N] [--rows N] [--seed S] [--build DIR] [--faults K1,K2,...]" >&2; exit 2 ;;
  esac
done
bin=$build/bin
for p in ombrix fastload teradata-standin; do
  [ -x "$bin/$p" ] || { echo "soak.sh: $bin/$p is missing: build the tree first (scripts/build.sh $build)" >&2; exit 2; }
done
RANDOM=$seed
echo "== soak: $runs runs of $rows rows, seed $seed"

work=$build/soak-$$
mkdir -p "$work"
opid="" fpid=""
cleanup() {
  # Only the processes this script started, by their ids.
  [ -n "$opid" ] && kill -KILL "$opid" 2>/dev/null
  [ -n "$fpid" ] && kill -KILL "$fpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export OMBRIX_TD_DATA_DIR=$work/teradata
mkdir -p "$OMBRIX_TD_DATA_DIR"
password="Soak-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
printf '%s\n' "$password" | "$bin/teradata-standin" init --tdpid soak --user loader >/dev/null || exit 1

data=$work/rows.csv
awk -v n="$rows" 'BEGIN {
  print "id:K,amount:F,name,city"
  for (i = 1; i <= n; i++) printf "%d,%d.%02d,name %d,city %d\n", i, i % 100000, i % 100, i, i % 977
}' > "$data"

status=$work/status.csv
graph() {   # $1: FastLoad options
  cat <<EOF
<?xml version='1.0' encoding='UTF-8'?>
<OmbrixGraph version='1'>
<GlobalParameters>
</GlobalParameters>
<readCSV id='1' version='1' file='$data'/>
<TeradataWriter id='2' version='2.08' tableName='soak' login='loader' tdPID='soak' fastLoadPath='$bin/fastload' flOptions='$1'>
<CreateTable>CREATE MULTISET TABLE soak (id INTEGER, amount FLOAT, name VARCHAR(20), city VARCHAR(12)) PRIMARY INDEX (id)</CreateTable>
<Definitions><Def name='id' len='4' t='5'/><Def name='name' len='20'/><Def name='city' len='12'/></Definitions>
</TeradataWriter>
<writeCSV id='3' version='1' file='$status'/>
</OmbrixGraph>
EOF
}

# A hang ends by the stall timeout when this build's `ombrix run` has one, else by a user's Ctrl-C.
stall=""
"$bin/ombrix" run --help 2>&1 | grep -q -- "--stall-timeout" && stall=10

random_below() { echo $(( ((RANDOM << 15) | RANDOM) % $1 )); }

table_rows() {
  "$bin/teradata-standin" sql --tdpid soak "SELECT COUNT(*) FROM soak" 2>/dev/null | tail -n 1 | tr -dc '0-9'
}

# One run. Sets: r_rc, r_after (seconds from the fault to ombrix's end), r_loaded (the report's
# Records Loaded, or -), r_table, r_problems.
one_run() {   # $1 fault kind, $2 FastLoad options, $3 signal, $4 target (ombrix|fastload), $5 moment (ms)
  local kind=$1 options=$2 sig=$3 target=$4 moment=$5
  graph "$options" > "$work/graph.ombrix"
  rm -f "$status" "$work/env" "$work/cmdline" "$work/names" "$work/fastload-names"
  local start=$(( ${EPOCHREALTIME/./} / 1000 ))   # milliseconds, without a subshell
  OMBRIX_DEFAULT_PASSWORD=$password "$bin/ombrix" --log-level 3 run ${stall:+--stall-timeout "$stall"} "$work/graph.ombrix" \
    >"$work/out" 2>"$work/err" &
  opid=$! fpid=""
  local fault_at="" deadline="" ended=0 t sent=0 stopped_by_user=0 at="" loops=0
  [ "${moment#end+}" = "$moment" ] && at=$(( start + moment ))
  case $kind in
    none) deadline=$(( start + 600000 )) ;;
    crash-after|fail-after) deadline=$(( start + base_ms + 30000 )) ;;
    hang-after) deadline=$(( start + base_ms + ${stall:-5} * 1000 + 30000 )) ;;
  esac
  while :; do
    t=$(( ${EPOCHREALTIME/./} / 1000 ))
    if ! kill -0 "$opid" 2>/dev/null; then ended=1; break; fi
    # The run's named objects, as its processes have them mapped (other programs' names in /dev/shm
    # are none of this run's business).
    if (( loops++ % 4 == 0 )); then
      grep -o '/dev/shm/[^ ]*' "/proc/$opid/maps" 2>/dev/null >> "$work/names"
      [ -n "$fpid" ] && grep -o '/dev/shm/[^ ]*' "/proc/$fpid/maps" 2>/dev/null | tee -a "$work/names" >> "$work/fastload-names"
    fi
    if [ -z "$fpid" ]; then
      fpid=$(pgrep -P "$opid" -x fastload | head -n 1)
      if [ -n "$fpid" ]; then
        tr '\0' '\n' < "/proc/$fpid/environ" > "$work/env" 2>/dev/null
        tr '\0' ' ' < "/proc/$fpid/cmdline" > "$work/cmdline" 2>/dev/null
      fi
    fi
    # "end+MS": MS milliseconds after the source has handed over its last row (its closing log line).
    if [ -z "$at" ] && grep -q "rows read from" "$work/err" 2>/dev/null; then
      at=$(( t + ${moment#end+} ))
    fi
    if [ -n "$sig" ] && [ $sent -eq 0 ] && [ -n "$at" ] && (( t >= at )); then
      local pid=$opid
      [ "$target" = fastload ] && pid=$fpid
      if [ -n "$pid" ] && kill -s "$sig" "$pid" 2>/dev/null; then
        sent=1 fault_at=$t deadline=$(( t + 30000 ))
      fi
    fi
    if [ "$kind" = hang-after ] && [ -z "$stall" ] && [ $stopped_by_user -eq 0 ] && (( t >= start + base_ms + 5000 )); then
      kill -s INT "$opid" 2>/dev/null   # what a user does with a hung load
      stopped_by_user=1 fault_at=$t deadline=$(( t + 30000 ))
    fi
    if [ -n "$deadline" ] && (( t >= deadline )); then break; fi
    sleep 0.01
  done
  r_problems=""
  r_missed=0
  [ -n "$sig" ] && [ $sent -eq 0 ] && r_missed=1   # the run (or its FastLoad) ended before the moment
  if [ $ended -eq 0 ]; then
    r_problems+=" did-not-end"
    kill -KILL "$opid" 2>/dev/null
  fi
  { wait "$opid"; } 2>/dev/null; r_rc=$?
  opid=""
  local end=$(( ${EPOCHREALTIME/./} / 1000 ))
  r_ms=$(( end - start ))
  [ -z "$fault_at" ] && fault_at=$start
  r_after=$(awk -v ms=$(( end - fault_at )) 'BEGIN { printf "%.1f", ms / 1000 }')

  # FastLoad must not outlive the run (a moment's grace for the kernel to reap it).
  if [ -n "$fpid" ]; then
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$fpid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$fpid" 2>/dev/null && [ "$(cat /proc/$fpid/comm 2>/dev/null)" = fastload ]; then
      r_problems+=" fastload-survived"
      kill -KILL "$fpid" 2>/dev/null
    fi
  fi
  fpid=""

  r_loaded=$(sed -n 's/^ *Records Loaded=\([0-9]*\).*/\1/p' "$work/err" | tail -n 1)
  [ -z "$r_loaded" ] && r_loaded=-
  r_table=$(table_rows)
  [ -z "$r_table" ] && r_table=-
  local complete=0
  [ "$r_loaded" = "$rows" ] && [ "$r_table" = "$rows" ] && complete=1
  [ $complete -eq 0 ] && [ "$r_rc" -eq 0 ] && r_problems+=" exit-0-but-incomplete"
  if [ "$r_loaded" != - ] && [ "$r_rc" -eq 0 ] && [ "$r_table" != "$r_loaded" ]; then
    r_problems+=" table-differs-from-report"
  fi
  if [ "$r_loaded" = - ] && [ "$r_rc" -eq 0 ]; then r_problems+=" no-report-but-exit-0"; fi

  # A POSIX name outlives a creator killed by SIGKILL until the other side has opened it (on Windows the
  # kernel drops it with the last handle): those names are removed here and the run is marked, not
  # failed. Any other name left is a failure.
  local left=0 unattached=0 name
  for name in $(sed 's/ (deleted)$//' "$work/names" 2>/dev/null | sort -u); do
    [ -e "$name" ] || continue
    if [ "$kind" = SIGKILL-ombrix ] && ! grep -qxF "$name" "$work/fastload-names" 2>/dev/null; then
      unattached=$((unattached + 1))
      rm -f -- "$name"
    else
      left=$((left + 1))
    fi
  done
  [ "$left" -gt 0 ] && r_problems+=" shm-left($left)"
  r_note=""
  [ "$unattached" -gt 0 ] && r_note=" (killed before FastLoad opened the window: $unattached names removed)"

  if cat "$work/out" "$work/err" "$work/env" "$work/cmdline" "$status" 2>/dev/null | grep -qF -- "$password"; then
    r_problems+=" password-shown"
  fi
  [ -z "$r_problems" ] && r_problems=" ok"
  r_problems+=$r_note
}

# The baseline: a clean load, timed, to place the random moments.
echo "== baseline load"
# Twice: the second, with the files in the page cache, gives the time the runs take.
for _ in 1 2; do
  base_ms=600000
  one_run none "" "" "" 0
  base_ms=$r_ms
  [ "${r_problems%% (*}" = " ok" ] && [ "$r_rc" -eq 0 ] || break
done
printf 'baseline: exit %s, loaded %s, table %s, %s ms, checks:%s\n' "$r_rc" "$r_loaded" "$r_table" "$base_ms" "$r_problems"
if [ "${r_problems%% (*}" != " ok" ] || [ "$r_rc" -ne 0 ]; then
  echo "soak.sh: the baseline load failed; see its log:" >&2
  sed -n '1,40p' "$work/err" >&2
  exit 1
fi

kinds=(crash-after fail-after hang-after SIGINT-ombrix SIGTERM-ombrix SIGKILL-ombrix SIGINT-fastload SIGTERM-fastload SIGKILL-fastload)
[ -n "$faults" ] && IFS=, read -r -a kinds <<< "$faults"
declare -A total loaded failed bad missed
failures=0
# end(s): seconds from the signal (a FastLoad option: from the start) to the end of ombrix.
printf '%-4s %-17s %-26s %5s %8s %9s %9s  %s\n' run fault when exit "end(s)" reported table checks
for ((i = 1; i <= runs; i++)); do
  kind=${kinds[$(random_below ${#kinds[@]})]}
  options="" sig="" target="" moment=0 when=""
  case $kind in
    crash-after|fail-after|hang-after)
      n=$(random_below "$rows")
      options=" --$kind $n" when="N=$n" ;;
    *)
      sig=${kind%%-*} target=${kind#*-}
      band=$(random_below 3)
      case $band in
        0) moment=$(random_below "$base_ms"); when="any@${moment}ms" ;;
        1) moment=$(( base_ms * 3 / 4 + $(random_below $(( base_ms / 4 + 1 ))) )); when="last-quarter@${moment}ms" ;;
        2) m=$(random_below 40); moment="end+$m"; when="after-last-row+${m}ms" ;;
      esac ;;
  esac
  one_run "$kind" "$options" "$sig" "$target" "$moment" 2>>"$work/shell.log"   # the shell's job notices
  [ "$r_missed" -eq 1 ] && when="$when(missed)"
  printf '%-4s %-17s %-26s %5s %8s %9s %9s %s\n' "$i" "$kind" "$when" "$r_rc" "$r_after" "$r_loaded" "$r_table" "$r_problems"
  total[$kind]=$(( ${total[$kind]:-0} + 1 ))
  if [ "${r_problems%% (*}" != " ok" ]; then
    bad[$kind]=$(( ${bad[$kind]:-0} + 1 )); failures=$((failures + 1))
    { echo "---- run $i log:"; sed -n '1,30p' "$work/err"; } > "$build/soak-failure-$i.log"
  elif [ "$r_missed" -eq 1 ]; then
    missed[$kind]=$(( ${missed[$kind]:-0} + 1 ))
  elif [ "$r_rc" -eq 0 ]; then
    loaded[$kind]=$(( ${loaded[$kind]:-0} + 1 ))
  else
    failed[$kind]=$(( ${failed[$kind]:-0} + 1 ))
  fi
done

echo
echo "== soak summary (seed $seed, $rows rows a run${stall:+, stall timeout ${stall}s})"
printf '%-17s %5s %16s %22s %16s %13s\n' fault runs "loaded, exit 0" "failed, said so (!=0)" "ended before it" "check failed"
for k in "${kinds[@]}"; do
  [ -n "${total[$k]:-}" ] || continue
  printf '%-17s %5s %16s %22s %16s %13s\n' "$k" "${total[$k]}" "${loaded[$k]:-0}" "${failed[$k]:-0}" "${missed[$k]:-0}" "${bad[$k]:-0}"
done
if [ $failures -gt 0 ]; then
  echo "soak.sh: $failures run(s) failed a check (logs in $build/soak-failure-*.log)" >&2
  exit 1
fi
echo "every run ended cleanly"
