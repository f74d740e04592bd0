#!/usr/bin/env bash
# Whole-process benchmark of a load: `ombrix run` on a generated CSV graph, the rows going through the
# real shared-memory ring and INMOD module into the `fastload` stand-in with its storage switched off
# (--no-store), beside the same graph with the TeradataWriter replaced by the host's CSV sink, and beside
# the in-process upper bound (bench_upperbound: the host's CSV reader, the encoders and the copy into a
# ring in one process, no second party).
#
# Honest figures on a shared machine: the graphs and the upper bound are interleaved (one run of each in
# turn) and repeated; every figure is the median of single runs with its min-max and the number of runs
# kept and dropped. Before every run (of the three sides alike) a pair of processors of the placement is
# chosen as bench_transport chooses it, among the processors this script may use (`taskset -c 12-14
# bench/loadrun/run.sh` keeps it on those): `ombrix` is pinned to one and `fastload` to the other (the
# upper bound runs on ombrix's); a run after which the pair's line-transfer time no longer agrees with
# the reading before it, or has left the placement's class, is dropped and taken again (four tries).
# The near/far boundary is measured on the machine at the start (`bench_transport --classes`).
# OMBRIX_BENCH_CPUS="a,b" fixes the pair. The fixed cost of a run (starting the host, loading the plug-in, starting
# FastLoad and logging on, ending) is measured with a one-row file and reported on its own; rows per
# second are computed without it. Peak resident memory (VmHWM) of `ombrix` and `fastload` shows whether
# memory grows with the number of rows. A last, shorter part runs the load with storing on (the
# stand-in's SQLite database takes the rows) to show where the limit then is.
#
# Usage: bench/loadrun/run.sh [BUILD_DIR] [ROWS...]     (defaults: build, 250000 1000000)
# REPEAT (default 5) runs of each; STORE_ROWS (default 250000, 0 = skip) rows for the storing part;
# VARCHAR (default 1, 0 = skip): a fourth side in every round, the TeradataWriter sending the two texts
# as VARCHAR fields instead of CHAR, with the bytes per record of both (measured from FastLoad's
# received records on a 10 000-row sample).
# Needs /usr/bin/time (Debian package "time") and taskset (util-linux).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(250000 1000000)
repeat=${REPEAT:-5}
store_rows=${STORE_ROWS:-250000}
bin=$(cd "$build/bin" && pwd)
upper=$build/bench/bench_upperbound
for tool in ombrix fastload teradata-standin OmbrixPluginTeradata.so OmbrixTeradata.so; do
  [ -e "$bin/$tool" ] || { echo "missing $bin/$tool: build first" >&2; exit 1; }
done
for tool in "$upper" "$build/bench/bench_transport"; do
  [ -x "$tool" ] || { echo "missing $tool: build the benchmarks first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "needs taskset (apt-get install util-linux)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ombrix-loadbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export OMBRIX_TD_DATA_DIR=$work/td
mkdir -p "$OMBRIX_TD_DATA_DIR"
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$password" | "$bin/teradata-standin" init --tdpid bench --user loader >/dev/null
export OMBRIX_DEFAULT_PASSWORD=$password

# FastLoad pinned to its own processor and under /usr/bin/time, so that its peak memory is recorded
# too; the writer starts this script with FastLoad's arguments and the script on standard input.
cat > "$work/fastload-timed.sh" <<SCRIPT
#!/usr/bin/env bash
exec taskset -c "\$(cat "$work/fastload.cpu")" /usr/bin/time -f '%M' -o "$work/fastload.rss" "$bin/fastload" "\$@"
SCRIPT
chmod +x "$work/fastload-timed.sh"

graph() { # $1 file, $2 csv, $3 sink element
  cat > "$1" <<XML
<?xml version='1.0' encoding='UTF-8'?>
<OmbrixGraph version='1'>
<readCSV id='1' version='1' file='$2'/>
$3
</OmbrixGraph>
XML
}
writer() { # $1 flOptions, $2 the type code of the text fields (0 CHAR, 7 VARCHAR; default 0)
  echo "<TeradataWriter id='2' version='2.08' tableName='bench' login='loader' tdPID='bench' fastLoadPath='$work/fastload-timed.sh' flOptions='$1'>
<CreateTable>CREATE MULTISET TABLE bench (id INTEGER, amount FLOAT, name VARCHAR(40) CHARACTER SET UNICODE, city VARCHAR(20))</CreateTable>
<Definitions><Def name='id' len='4' t='5'/><Def name='name' len='40' t='${2:-0}'/><Def name='city' len='20' t='${2:-0}'/></Definitions>
</TeradataWriter>"
}
sink="<writeCSV id='2' version='1' file='$work/out.csv'/>"

# shellcheck source=bench/loadrun/makecsv.sh
. "$top/bench/loadrun/makecsv.sh"

# One run of graph $1: prints "seconds ombrix_kib fastload_kib" (wall time to the nanosecond clock,
# /usr/bin/time's own has only hundredths).
run_graph() {
  rm -f "$work/fastload.rss" "$work/out.csv"
  local t0 t1
  t0=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/ombrix.rss" taskset -c "$cpu_host" "$bin/ombrix" --log-level 1 run "$1" \
      > "$work/ombrix.out" || { echo "the graph $1 failed:" >&2; cat "$work/ombrix.out" >&2; exit 1; }
  t1=$(date +%s.%N)
  # time's file ends with the figure; a line before it says when the command exited with an error
  [ -f "$work/fastload.rss" ] && grep -q "exited with" "$work/fastload.rss" &&
    { echo "fastload failed in $1: $(cat "$work/fastload.rss")" >&2; exit 1; }
  echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }') $(tail -1 "$work/ombrix.rss") $( [ -f "$work/fastload.rss" ] && tail -1 "$work/fastload.rss" || echo 0)"
}
# The upper bound over csv $1: the second of two passes in one process (the first pays for first
# touches of memory, as a graph's run does in its fixed cost), a single run as a graph's; prints
# "seconds".
run_upper() {
  taskset -c "$cpu_host" "$upper" "$1" 2 | sed -n 2p | awk '{ print $2 }'
}

# "median min max count" of the numbers on standard input ("-", a dropped run, is left out); "nan nan
# nan 0" when none is left.
stats() { grep -v '^-' | sort -g | awk '{ v[NR] = $1 } END {
  if (NR == 0) { print "nan nan nan 0"; exit }
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR], NR }'; }

transport=$build/bench/bench_transport
# The near/far boundary of this machine's processors (0: one class, placement not checked).
near_ns=$("$transport" --classes 2> "$work/classes.txt")

# Pins the next runs to a pair of the placement $1 (near or far), as bench_transport chooses them:
# busy processors left out, every pair of the rest measured. Sets cpu_host, cpu_fl and pair_ns.
pick_pair() {
  if [ -n "${OMBRIX_BENCH_CPUS:-}" ]; then
    cpu_host=${OMBRIX_BENCH_CPUS%%,*}
    cpu_fl=${OMBRIX_BENCH_CPUS##*,}
    pair_ns=$("$transport" --transfer-ns "$cpu_host" "$cpu_fl")
  else
    read -r cpu_host cpu_fl pair_ns <<< "$("$transport" --pick "$1")"
  fi
  echo "$cpu_fl" > "$work/fastload.cpu"
}
# True when the pair's transfer time measured now agrees with pair_ns (25%) and with the placement $1
# (not checked for a pair fixed by OMBRIX_BENCH_CPUS: it serves both placements).
pair_held() {
  local after place=$1
  [ -z "${OMBRIX_BENCH_CPUS:-}" ] || place=any
  set -- "$place"
  after=$("$transport" --transfer-ns "$cpu_host" "$cpu_fl")
  awk -v a="$pair_ns" -v b="$after" -v p="$1" -v t="$near_ns" 'BEGIN {
    lo = a < b ? a : b; hi = a < b ? b : a
    exit !((hi - lo) <= 0.25 * lo && (t == 0 || p == "any" || (p == "near" ? hi < t : lo > t))) }'
}
# While only one class of pairs has been seen, looks again (before every round): a class that was not to
# be seen at the start counts from the round in which it shows.
reclassify() {
  if [ "$near_ns" = 0 ] && [ -z "${OMBRIX_BENCH_CPUS:-}" ]; then
    near_ns=$("$transport" --classes 2> "$work/classes.now")
    [ "$near_ns" = 0 ] || { echo "from now on: $(cat "$work/classes.now")"; cat "$work/classes.now" >> "$work/classes.txt"; }
  fi
}
# checked PLACE OUT COMMAND...: runs COMMAND on a pair of placement PLACE (near, far, or any: a near
# pair whose transfer time only has to agree) until the pair held (four
# tries); appends its output to OUT (a "-" line when no try held), one line per dropped try to
# OUT.dropped, the pair to cpus.used and its transfer time to OUT.ns.
checked() {
  local place=$1 out=$2 try line
  shift 2
  for ((try = 0; try < 4; try++)); do
    pick_pair "$( [ "$place" = any ] && echo near || echo "$place")"
    line=$("$@")
    if pair_held "$place"; then
      echo "$line" >> "$out"
      echo "$pair_ns" >> "$out.ns"
      echo "$cpu_host,$cpu_fl" >> "$work/cpus.used"
      return
    fi
    echo "$cpu_host,$cpu_fl $pair_ns" >> "$out.dropped"
  done
  echo "-" >> "$out"
}
# "kept/dropped" of the runs in OUT
counts() { echo "$(grep -vc '^-' "$1" || true)/$( [ -f "$1.dropped" ] && wc -l < "$1.dropped" || echo 0)"; }

echo "ombrix and fastload pinned to a pair of processors chosen before every run as bench_transport does:"
echo "near = fastest line transfer, far = slowest (a run whose pair changed meanwhile is dropped and taken again);"
cat "$work/classes.txt"
echo "$repeat interleaved rounds (TeradataWriter, writeCSV, upper bound on ombrix's processor); medians (min-max)"
echo "of single runs, then runs kept/dropped. Other programs running on the machine make these figures noisy:"
echo "compare within one run of this script."

# ---- fixed cost: the same graphs on a one-row file
makecsv 1 "$work/one.csv"
graph "$work/td1.ombrix" "$work/one.csv" "$(writer --no-store)"
graph "$work/csv1.ombrix" "$work/one.csv" "$sink"
: > "$work/setup.td"; : > "$work/setup.csv"
# (the fixed cost does not depend on the placement: only the agreement of the pair's readings counts)
for ((r = 0; r < repeat; r++)); do
  checked any "$work/setup.td" run_graph "$work/td1.ombrix"
  checked any "$work/setup.csv" run_graph "$work/csv1.ombrix"
done
read -r setup_td td_lo td_hi _ <<< "$(awk '{ print $1 }' "$work/setup.td" | stats)"
read -r setup_csv csv_lo csv_hi _ <<< "$(awk '{ print $1 }' "$work/setup.csv" | stats)"
printf 'fixed cost of a run (one row): TeradataWriter %.2f s (%.2f-%.2f) %s, writeCSV %.2f s (%.2f-%.2f) %s\n\n' \
  "$setup_td" "$td_lo" "$td_hi" "$(counts "$work/setup.td")" "$setup_csv" "$csv_lo" "$csv_hi" "$(counts "$work/setup.csv")"

# Bytes per record as FastLoad receives them (its dump: a 4-byte length, then the record), per text
# field type, on a sample of the file.
record_bytes() { # $1 type code
  makecsv 10000 "$work/sample.csv"
  rm -f "$work/dump.bin"
  graph "$work/sample.ombrix" "$work/sample.csv" "$(writer "--no-store --dump-records $work/dump.bin" "$1")"
  pick_pair near
  run_graph "$work/sample.ombrix" > /dev/null
  awk -v size="$(stat -c %s "$work/dump.bin")" 'BEGIN { printf "%.1f", (size - 4 * 10000) / 10000 }'
}
varchar=${VARCHAR:-1}
if [ "$varchar" != 0 ]; then
  bytes_char=$(record_bytes 0)
  bytes_varchar=$(record_bytes 7)
  echo "bytes per record as FastLoad receives them: CHAR fields $bytes_char, VARCHAR fields $bytes_varchar"
fi

printf '%-8s %-5s | %-36s | %-36s | %-36s | %-22s | %s\n' rows place "TeradataWriter rows/s (no store)" "writeCSV rows/s" "upper bound rows/s" "time TD/CSV" "TD/upper"
for n in "${counts[@]}"; do
  csv=$work/in-$n.csv
  makecsv "$n" "$csv"
  graph "$work/td.ombrix" "$csv" "$(writer --no-store)"
  graph "$work/tdv.ombrix" "$csv" "$(writer --no-store 7)"
  graph "$work/csv.ombrix" "$csv" "$sink"
  "$upper" "$csv" > /dev/null   # the file into the page cache
  for place in near far; do
    rm -f "$work"/td.runs* "$work"/tdv.runs* "$work"/csv.runs* "$work"/up.runs*
    : > "$work/td.runs"; : > "$work/tdv.runs"; : > "$work/csv.runs"; : > "$work/up.runs"
    for ((r = 0; r < repeat; r++)); do
      reclassify
      checked "$place" "$work/td.runs" run_graph "$work/td.ombrix"
      [ "$varchar" = 0 ] || checked "$place" "$work/tdv.runs" run_graph "$work/tdv.ombrix"
      checked "$place" "$work/csv.runs" run_graph "$work/csv.ombrix"
      checked "$place" "$work/up.runs" run_upper "$csv"
    done
    # Per run: rows per second without the fixed cost ("-" for a round whose run was dropped); the
    # ratios pair the runs of one round.
    rate() { awk -v n="$n" -v s="$2" '$1 == "-" { print "-"; next } { t = $1 - s; if (t < 0.001) t = 0.001; print n / t }' "$1"; }
    ratio() { paste <(rate "$1" "$2") <(rate "$3" "$4") | awk -v inv="$5" '$1 == "-" || $2 == "-" { print "-"; next } { print inv ? $2 / $1 : $1 / $2 }'; }
    read -r td td_lo td_hi _ <<< "$(rate "$work/td.runs" "$setup_td" | stats)"
    read -r cs cs_lo cs_hi _ <<< "$(rate "$work/csv.runs" "$setup_csv" | stats)"
    read -r up up_lo up_hi _ <<< "$(rate "$work/up.runs" 0 | stats)"
    ratio "$work/td.runs" "$setup_td" "$work/csv.runs" "$setup_csv" 1 > "$work/tr.runs"
    ratio "$work/td.runs" "$setup_td" "$work/up.runs" 0 0 > "$work/ur.runs"
    read -r tr tr_lo tr_hi _ <<< "$(stats < "$work/tr.runs")"
    read -r ur ur_lo ur_hi _ <<< "$(stats < "$work/ur.runs")"
    read -r ns ns_lo ns_hi _ <<< "$(cat "$work"/td.runs.ns "$work"/csv.runs.ns "$work"/up.runs.ns 2>/dev/null | stats)"
    read -r m1 _ _ _ <<< "$(awk '$1 != "-" { print $2 / 1024 }' "$work/td.runs" | stats)"
    read -r f1 _ _ _ <<< "$(awk '$1 != "-" { print $3 / 1024 }' "$work/td.runs" | stats)"
    read -r m2 _ _ _ <<< "$(awk '$1 != "-" { print $2 / 1024 }' "$work/csv.runs" | stats)"
    both() { echo "$(grep -vc '^-' "$1" || true)/$(grep -c '^-' "$1" || true)"; }
    printf '%-8d %-5s | %9.0f (%.0f-%.0f) %-5s | %9.0f (%.0f-%.0f) %-5s | %9.0f (%.0f-%.0f) %-5s | %.2f (%.2f-%.2f) %-5s | %.2f (%.2f-%.2f) %s\n' \
      "$n" "$place" "$td" "$td_lo" "$td_hi" "$(counts "$work/td.runs")" "$cs" "$cs_lo" "$cs_hi" "$(counts "$work/csv.runs")" \
      "$up" "$up_lo" "$up_hi" "$(counts "$work/up.runs")" "$tr" "$tr_lo" "$tr_hi" "$(both "$work/tr.runs")" "$ur" "$ur_lo" "$ur_hi" "$(both "$work/ur.runs")"
    printf '%-14s   line transfer %s ns (%s-%s); peak memory: ombrix %.1f MiB, fastload %.1f MiB (TeradataWriter), ombrix %.1f MiB (writeCSV)\n' \
      "" "$ns" "$ns_lo" "$ns_hi" "$m1" "$f1" "$m2"
    if [ "$varchar" != 0 ]; then
      read -r tv tv_lo tv_hi _ <<< "$(rate "$work/tdv.runs" "$setup_td" | stats)"
      ratio "$work/tdv.runs" "$setup_td" "$work/td.runs" "$setup_td" 1 > "$work/vr.runs"
      read -r vr vr_lo vr_hi _ <<< "$(stats < "$work/vr.runs")"
      printf '%-14s   VARCHAR fields: %.0f rows/s (%.0f-%.0f) %s, time VARCHAR/CHAR %.2f (%.2f-%.2f) %s; bytes per record %s against %s\n' \
        "" "$tv" "$tv_lo" "$tv_hi" "$(counts "$work/tdv.runs")" "$vr" "$vr_lo" "$vr_hi" "$(both "$work/vr.runs")" "$bytes_varchar" "$bytes_char"
    fi
  done
  rm -f "$csv"
done
[ "$near_ns" != 0 ] || echo "only one class of processor pairs was seen during the whole run: placements not checked"
echo "kept/dropped: runs kept, and tries dropped because the pair's transfer time changed or left its class;"
echo "for the ratios: rounds with both runs kept / rounds that lacked one."
echo "Goals: time TD/CSV <= 0.85; TD/upper >= 0.85, on both placements; memory flat across row counts."
echo "processor pairs used (ombrix,fastload): $(sort "$work/cpus.used" | uniq -c | awk '{ printf "%s x%s  ", $2, $1 }')"

# ---- storing on: the stand-in's SQLite database takes every row
if [ "$store_rows" -gt 0 ]; then
  csv=$work/store.csv
  makecsv "$store_rows" "$csv"
  graph "$work/tds.ombrix" "$csv" "$(writer '')"
  : > "$work/tds.runs"
  # a fresh database for every try: the table must not exist yet
  fresh_store_run() {
    export OMBRIX_TD_DATA_DIR=$work/td-store-$RANDOM$RANDOM
    mkdir -p "$OMBRIX_TD_DATA_DIR"
    printf '%s\n' "$password" | "$bin/teradata-standin" init --tdpid bench --user loader >/dev/null
    run_graph "$work/tds.ombrix"
  }
  for ((r = 0; r < (repeat < 3 ? repeat : 3); r++)); do
    checked far "$work/tds.runs" fresh_store_run
  done
  read -r st st_lo st_hi _ <<< "$(awk -v n="$store_rows" -v s="$setup_td" '$1 == "-" { next } { t = $1 - s; if (t < 0.001) t = 0.001; print n / t }' "$work/tds.runs" | stats)"
  printf '\nstoring on, %d rows, far pair: %.0f rows/s (%.0f-%.0f) %s; the limit is then the stand-in database (see docs/loadrun.md)\n' \
    "$store_rows" "$st" "$st_lo" "$st_hi" "$(counts "$work/tds.runs")"
fi
