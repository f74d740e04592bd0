#!/usr/bin/env bash
# Several loads at once: 1, 2, 4 and 8 `ombrix run`s started together, each loading the same generated
# CSV through its own TeradataWriter into its own table (bench_1 ... bench_k) of one Teradata stand-in
# system, FastLoad's storing off (--no-store). Prints for each number of loads the aggregate rows per
# second (all rows over the time from the first start to the last end), each load's rows per second
# (its rows over its own wall time), and the peak resident memory (VmHWM) of each load's `ombrix` and
# `fastload`.
#
# Honest figures on a shared machine: the numbers of loads are interleaved (one batch of each in turn)
# and repeated; every figure is the median with its min-max and the number of samples kept/dropped (a
# batch in which a load failed stops the script, so nothing is dropped silently). The processes are not
# pinned one by one: they share the processors this script may use (`taskset -c 12-14
# bench/loadrun/concurrent.sh` keeps them on those), which the header line names. Rates include each
# run's fixed cost (starting the host and FastLoad, logging on, ending), which is printed on its own.
#
# One system: every load logs on to the TDPID `bench`. SYSTEMS=separate gives each load a TDPID of its
# own (bench1 ... benchk, one database file each) instead; SYSTEMS=auto (the default) first tries two
# small loads at once into one system and falls back to separate systems, saying so, when that fails.
#
# Usage: bench/loadrun/concurrent.sh [BUILD_DIR] [ROWS]     (defaults: build, 2000000)
# LOADS (default "1 2 4 8"), REPEAT (default 3). Needs /usr/bin/time (package "time").
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
rows=${2:-2000000}
loads=(${LOADS:-1 2 4 8})
repeat=${REPEAT:-3}
systems=${SYSTEMS:-auto}
bin=$(cd "$build/bin" && pwd)
for tool in ombrix fastload teradata-standin OmbrixPluginTeradata.so OmbrixTeradata.so; do
  [ -e "$bin/$tool" ] || { echo "missing $bin/$tool: build first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
case $systems in auto|one|separate) ;; *) echo "SYSTEMS must be auto, one or separate, not '$systems'" >&2; exit 2 ;; esac

work=$(mktemp -d "${TMPDIR:-/tmp}/ombrix-concurrent.XXXXXX")
trap 'rm -rf "$work"' EXIT
export OMBRIX_TD_DATA_DIR=$work/td
mkdir -p "$OMBRIX_TD_DATA_DIR"
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
export OMBRIX_DEFAULT_PASSWORD=$password
max_loads=0
for k in "${loads[@]}"; do [ "$k" -gt "$max_loads" ] && max_loads=$k; done

# FastLoad under /usr/bin/time, one wrapper per load so that each load's peak memory has its own file.
for ((i = 1; i <= max_loads; i++)); do
  cat > "$work/fastload-$i.sh" <<SCRIPT
#!/usr/bin/env bash
exec /usr/bin/time -f '%M' -o "$work/fastload-$i.rss" "$bin/fastload" "\$@"
SCRIPT
  chmod +x "$work/fastload-$i.sh"
done

# shellcheck source=bench/loadrun/makecsv.sh
. "$top/bench/loadrun/makecsv.sh"
# graph FILE CSV LOAD TDPID
graph() {
  cat > "$1" <<XML
<?xml version='1.0' encoding='UTF-8'?>
<OmbrixGraph version='1'>
<readCSV id='1' version='1' file='$2'/>
<TeradataWriter id='2' version='2.08' tableName='bench_$3' login='loader' tdPID='$4' fastLoadPath='$work/fastload-$3.sh' flOptions='--no-store'>
<CreateTable>CREATE MULTISET TABLE bench_$3 (id INTEGER, amount FLOAT, name VARCHAR(40) CHARACTER SET UNICODE, city VARCHAR(20))</CreateTable>
<Definitions><Def name='id' len='4' t='5'/><Def name='name' len='40'/><Def name='city' len='20'/></Definitions>
</TeradataWriter>
</OmbrixGraph>
XML
}
init_system() { printf '%s\n' "$password" | "$bin/teradata-standin" init --tdpid "$1" --user loader >/dev/null; }
tdpid_of() { [ "$systems" = one ] && echo bench || echo "bench$1"; }

# batch K CSV OUT: starts K loads at once and waits for all; appends to OUT one line per load,
# "load start end ombrix_kib fastload_kib", and returns non-zero (with the failing load's output) when
# a load failed.
batch() {
  local k=$1 csv=$2 out=$3 i pids=() failed=0
  for ((i = 1; i <= k; i++)); do
    graph "$work/load-$i.ombrix" "$csv" "$i" "$(tdpid_of "$i")"
    rm -f "$work/fastload-$i.rss" "$work/ombrix-$i.rss"
  done
  for ((i = 1; i <= k; i++)); do
    (
      t0=$(date +%s.%N)
      rc=0
      /usr/bin/time -f '%M' -o "$work/ombrix-$i.rss" "$bin/ombrix" --log-level 1 run "$work/load-$i.ombrix" \
        > "$work/ombrix-$i.out" 2>&1 || rc=$?
      t1=$(date +%s.%N)
      echo "$t0 $t1 $rc" > "$work/times-$i"
    ) &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || true; done
  for ((i = 1; i <= k; i++)); do
    read -r t0 t1 rc < "$work/times-$i"
    if [ "$rc" != 0 ] || grep -q "exited with" "$work/fastload-$i.rss" 2>/dev/null; then
      echo "load $i of $k failed:" >&2
      cat "$work/ombrix-$i.out" >&2
      failed=1
      continue
    fi
    echo "$i $t0 $t1 $(tail -1 "$work/ombrix-$i.rss") $(tail -1 "$work/fastload-$i.rss")" >> "$out"
  done
  return $failed
}

# "median min max count" of the numbers on standard input
stats() { sort -g | awk '{ v[NR] = $1 } END {
  if (NR == 0) { print "nan nan nan 0"; exit }
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR], NR }'; }

# ---- one system or several
if [ "$systems" = auto ]; then
  makecsv 1000 "$work/probe.csv"
  init_system bench
  systems=one
  if ! batch 2 "$work/probe.csv" "$work/probe.out" 2> "$work/probe.err"; then
    systems=separate
    echo "Two loads at once into one system failed ($(grep -m1 -iE 'error|failed' "$work/probe.err" | cut -c1-160));"
    echo "each load uses a system (TDPID) of its own instead."
  fi
  rm -rf "$OMBRIX_TD_DATA_DIR"; mkdir -p "$OMBRIX_TD_DATA_DIR"
fi
# A fresh set of systems for every batch: each load creates its table.
fresh_systems() {
  rm -rf "$OMBRIX_TD_DATA_DIR"; mkdir -p "$OMBRIX_TD_DATA_DIR"
  if [ "$systems" = one ]; then init_system bench; else
    for ((i = 1; i <= $1; i++)); do init_system "bench$i"; done
  fi
}

mask=$(taskset -pc $$ | sed 's/.*: //')
echo "$repeat interleaved rounds of ${loads[*]} loads at once, $rows rows each, storing off, into $( [ "$systems" = one ] && echo "tables of one system" || echo "one system per load");"
echo "all processes on processors $mask ($(taskset -pc $$ | sed 's/.*: //' | awk -F, '{ n = 0; for (i = 1; i <= NF; i++) { split($i, r, "-"); n += (r[2] == "" ? 1 : r[2] - r[1] + 1) } print n }') of them), not pinned one by one."
echo "Other programs running on the machine make these figures noisy: compare within one run of this script."

# ---- fixed cost: one load of one row, alone
makecsv 1 "$work/one.csv"
: > "$work/fixed.runs"
for ((r = 0; r < repeat; r++)); do
  fresh_systems 1
  batch 1 "$work/one.csv" "$work/fixed.runs"
done
read -r fx fx_lo fx_hi fx_n <<< "$(awk '{ print $3 - $2 }' "$work/fixed.runs" | stats)"
printf 'fixed cost of one run (one row, alone): %.3f s (%.3f-%.3f) %d/0\n\n' "$fx" "$fx_lo" "$fx_hi" "$fx_n"

csv=$work/in.csv
makecsv "$rows" "$csv"
cat "$csv" > /dev/null   # into the page cache
for k in "${loads[@]}"; do : > "$work/runs-$k"; : > "$work/aggregate-$k"; done
for ((r = 0; r < repeat; r++)); do
  for k in "${loads[@]}"; do
    fresh_systems "$k"
    : > "$work/batch.out"
    batch "$k" "$csv" "$work/batch.out"
    cat "$work/batch.out" >> "$work/runs-$k"
    awk -v n="$rows" -v k="$k" '{ if (NR == 1 || $2 < s) s = $2; if (NR == 1 || $3 > e) e = $3 } END { print n * k / (e - s) }' \
      "$work/batch.out" >> "$work/aggregate-$k"
  done
done

printf '%-6s | %-38s | %-9s | %-38s | %-28s | %s\n' loads "aggregate rows/s" "x one" "each load's rows/s" "ombrix peak MiB" "fastload peak MiB"
read -r one _ _ _ <<< "$(stats < "$work/aggregate-${loads[0]}")"
for k in "${loads[@]}"; do
  read -r ag ag_lo ag_hi ag_n <<< "$(stats < "$work/aggregate-$k")"
  read -r each each_lo each_hi each_n <<< "$(awk -v n="$rows" '{ print n / ($3 - $2) }' "$work/runs-$k" | stats)"
  read -r om om_lo om_hi om_n <<< "$(awk '{ print $4 / 1024 }' "$work/runs-$k" | stats)"
  read -r fl fl_lo fl_hi fl_n <<< "$(awk '{ print $5 / 1024 }' "$work/runs-$k" | stats)"
  printf -v c1 '%.0f (%.0f-%.0f) %d/0' "$ag" "$ag_lo" "$ag_hi" "$ag_n"
  printf -v c2 '%.2f' "$(awk -v a="$ag" -v b="$one" -v k0="${loads[0]}" 'BEGIN { print a / b * k0 }')"
  printf -v c3 '%.0f (%.0f-%.0f) %d/0' "$each" "$each_lo" "$each_hi" "$each_n"
  printf -v c4 '%.1f (%.1f-%.1f) %d/0' "$om" "$om_lo" "$om_hi" "$om_n"
  printf -v c5 '%.1f (%.1f-%.1f) %d/0' "$fl" "$fl_lo" "$fl_hi" "$fl_n"
  printf '%-6d | %-38s | %-9s | %-38s | %-28s | %s\n' "$k" "$c1" "$c2" "$c3" "$c4" "$c5"
done
echo "kept/dropped: batches (aggregate) or loads (the others) kept / dropped; a failed load stops the script."
echo "\"x one\": aggregate rows/s over that of one load (the first number of loads, scaled to one load)."
echo "Goal: 4 loads at least 3x the rows/s of one on a machine with 8 or more processors; memory per load flat."
