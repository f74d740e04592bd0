#!/usr/bin/env bash
# Whole-process benchmark of a load: `ombrix run` on a generated CSV graph, the rows going through the
# real shared-memory ring and INMOD module into the `fastload` stand-in with its storage switched off
# (--no-store), beside the same graph with the TeradataWriter replaced by the host's CSV sink, and beside
# the in-process upper bound (bench_upperbound: the host's CSV reader, the encoders and the copy into a
# ring in one process, no second party).
#
# Honest figures on a shared machine: the graphs and the upper bound are interleaved (one run of each in
# turn) and repeated; every figure is the median with its min-max. `ombrix` is pinned to one processor
# and `fastload` to another (the two least busy ones, measured from /proc/stat before every round, or
# OMBRIX_BENCH_CPUS="a,b"). The fixed cost of a run (starting the host, loading the plug-in, starting
# FastLoad and logging on, ending) is measured with a one-row file and reported on its own; rows per
# second are computed without it. Peak resident memory (VmHWM) of `ombrix` and `fastload` shows whether
# memory grows with the number of rows. A last, shorter part runs the load with storing on (the
# stand-in's SQLite database takes the rows) to show where the limit then is.
#
# Usage: bench/loadrun/run.sh [BUILD_DIR] [ROWS...]     (defaults: build, 250000 1000000)
# REPEAT (default 5) runs of each; STORE_ROWS (default 250000, 0 = skip) rows for the storing part.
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

# ---- processors: the two most idle over a quarter of a second, chosen again for every round (other
# programs come and go), unless given
pick_cpus() {
  if [ -n "${OMBRIX_BENCH_CPUS:-}" ]; then
    cpu_host=${OMBRIX_BENCH_CPUS%%,*}
    cpu_fl=${OMBRIX_BENCH_CPUS##*,}
  else
    local a b
    snap() { awk '/^cpu[0-9]/ { idle = $5 + $6; total = 0; for (i = 2; i <= NF; i++) total += $i; print substr($1, 4), idle, total }' /proc/stat; }
    a=$(snap); sleep 0.25; b=$(snap)
    read -r cpu_host cpu_fl <<< "$(join <(echo "$a" | sort -k1,1) <(echo "$b" | sort -k1,1) |
      awk '{ d = $5 - $3; print $1, (d > 0 ? ($4 - $2) / d : 1) }' | sort -k2,2gr | head -2 | awk '{ printf "%s ", $1 }')"
  fi
  echo "$cpu_fl" > "$work/fastload.cpu"
  echo "$cpu_host,$cpu_fl" >> "$work/cpus.used"
}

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
writer() { # $1 flOptions
  echo "<TeradataWriter id='2' version='2.08' tableName='bench' login='loader' tdPID='bench' fastLoadPath='$work/fastload-timed.sh' flOptions='$1'>
<CreateTable>CREATE MULTISET TABLE bench (id INTEGER, amount FLOAT, name VARCHAR(40) CHARACTER SET UNICODE, city VARCHAR(20))</CreateTable>
<Definitions><Def name='id' len='4' t='5'/><Def name='name' len='40'/><Def name='city' len='20'/></Definitions>
</TeradataWriter>"
}
sink="<writeCSV id='2' version='1' file='$work/out.csv'/>"

makecsv() { # $1 rows, $2 file
  awk -v n="$1" 'BEGIN {
    print "id:K,amount:F,name,city";
    for (i = 0; i < n; i++)
      printf "%d,%.2f,Zoë Ångström %d,Besançon %d\n", i, (i % 100000) / 7.0, i, i % 500
  }' > "$2"
}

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
# The upper bound over csv $1: the fastest of three passes in one process (the first one pays for
# first touches of memory that a graph's run pays in its fixed cost); prints its seconds.
run_upper() {
  taskset -c "$cpu_host" "$upper" "$1" 3 | tail -1 | awk '{ print $2 }'
}

# median min max of the numbers on standard input
stats() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'; }

transport=$build/bench/bench_transport
near_ns=130   # as bench_transport: below this a pair shares a cache, above it not

# Pins the next runs to a pair of the placement $1 (near or far), as bench_transport chooses them:
# busy processors left out, every pair of the rest measured. Sets cpu_host, cpu_fl and pair_ns.
pick_pair() {
  if [ -n "${OMBRIX_BENCH_CPUS:-}" ]; then
    pick_cpus
    pair_ns=$("$transport" --transfer-ns "$cpu_host" "$cpu_fl")
  else
    read -r cpu_host cpu_fl pair_ns <<< "$("$transport" --pick "$1")"
    echo "$cpu_fl" > "$work/fastload.cpu"
    echo "$cpu_host,$cpu_fl" >> "$work/cpus.used"
  fi
}
# True when the pair's transfer time measured now agrees with pair_ns (25%) and with the placement $1.
pair_held() {
  local after
  after=$("$transport" --transfer-ns "$cpu_host" "$cpu_fl")
  awk -v a="$pair_ns" -v b="$after" -v p="$1" -v t="$near_ns" 'BEGIN {
    lo = a < b ? a : b; hi = a < b ? b : a
    exit !((hi - lo) <= 0.25 * lo && (p == "near" ? hi < t : lo > t)) }'
}

echo "ombrix and fastload pinned to a pair of processors chosen before every run as bench_transport does:"
echo "near = fastest line transfer, far = slowest (a run whose pair changed meanwhile is taken again);"
echo "$repeat interleaved rounds (TeradataWriter, writeCSV, upper bound on ombrix's processor); medians (min-max)"
echo "Other programs running on the machine make these figures noisy: compare within one run of this script."

# ---- fixed cost: the same graphs on a one-row file
makecsv 1 "$work/one.csv"
graph "$work/td1.ombrix" "$work/one.csv" "$(writer --no-store)"
graph "$work/csv1.ombrix" "$work/one.csv" "$sink"
: > "$work/setup.td"; : > "$work/setup.csv"
for ((r = 0; r < repeat; r++)); do
  pick_pair near
  run_graph "$work/td1.ombrix" | awk '{ print $1 }' >> "$work/setup.td"
  run_graph "$work/csv1.ombrix" | awk '{ print $1 }' >> "$work/setup.csv"
done
read -r setup_td td_lo td_hi <<< "$(stats < "$work/setup.td")"
read -r setup_csv csv_lo csv_hi <<< "$(stats < "$work/setup.csv")"
printf 'fixed cost of a run (one row): TeradataWriter %.2f s (%.2f-%.2f), writeCSV %.2f s (%.2f-%.2f)\n\n' \
  "$setup_td" "$td_lo" "$td_hi" "$setup_csv" "$csv_lo" "$csv_hi"

printf '%-8s %-5s | %-34s | %-30s | %-30s | %-18s | %s\n' rows place "TeradataWriter rows/s (no store)" "writeCSV rows/s" "upper bound rows/s" "time TD/CSV" "TD/upper"
for n in "${counts[@]}"; do
  csv=$work/in-$n.csv
  makecsv "$n" "$csv"
  graph "$work/td.ombrix" "$csv" "$(writer --no-store)"
  graph "$work/csv.ombrix" "$csv" "$sink"
  run_upper "$csv" > /dev/null   # the file into the page cache
  for place in near far; do
    : > "$work/td.runs"; : > "$work/csv.runs"; : > "$work/up.runs"; : > "$work/ns.runs"
    for ((r = 0; r < repeat; r++)); do
      for ((try = 0; try < 4; try++)); do
        pick_pair "$place"
        line=$(run_graph "$work/td.ombrix")
        pair_held "$place" && break
      done
      echo "$line" >> "$work/td.runs"
      echo "$pair_ns" >> "$work/ns.runs"
      run_graph "$work/csv.ombrix" >> "$work/csv.runs"
      run_upper "$csv" >> "$work/up.runs"
    done
    # Per run: rows per second without the fixed cost; the ratios pair the runs of one round.
    rate() { awk -v n="$n" -v s="$2" '{ t = $1 - s; if (t < 0.001) t = 0.001; print n / t }' "$1"; }
    read -r td td_lo td_hi <<< "$(rate "$work/td.runs" "$setup_td" | stats)"
    read -r cs cs_lo cs_hi <<< "$(rate "$work/csv.runs" "$setup_csv" | stats)"
    read -r up up_lo up_hi <<< "$(rate "$work/up.runs" 0 | stats)"
    read -r tr tr_lo tr_hi <<< "$(paste <(rate "$work/td.runs" "$setup_td") <(rate "$work/csv.runs" "$setup_csv") | awk '{ print $2 / $1 }' | stats)"
    read -r ur ur_lo ur_hi <<< "$(paste <(rate "$work/td.runs" "$setup_td") <(rate "$work/up.runs" 0) | awk '{ print $1 / $2 }' | stats)"
    read -r ns _ _ <<< "$(stats < "$work/ns.runs")"
    read -r m1 _ _ <<< "$(awk '{ print $2 / 1024 }' "$work/td.runs" | stats)"
    read -r f1 _ _ <<< "$(awk '{ print $3 / 1024 }' "$work/td.runs" | stats)"
    read -r m2 _ _ <<< "$(awk '{ print $2 / 1024 }' "$work/csv.runs" | stats)"
    printf '%-8d %-5s | %9.0f (%.0f-%.0f) | %9.0f (%.0f-%.0f) | %9.0f (%.0f-%.0f) | %.2f (%.2f-%.2f) | %.2f (%.2f-%.2f)\n' \
      "$n" "$place" "$td" "$td_lo" "$td_hi" "$cs" "$cs_lo" "$cs_hi" "$up" "$up_lo" "$up_hi" "$tr" "$tr_lo" "$tr_hi" "$ur" "$ur_lo" "$ur_hi"
    printf '%-14s   line transfer %s ns; peak memory: ombrix %.1f MiB, fastload %.1f MiB (TeradataWriter), ombrix %.1f MiB (writeCSV)\n' \
      "" "$ns" "$m1" "$f1" "$m2"
  done
  rm -f "$csv"
done
echo "Goals: time TD/CSV <= 1.0; TD/upper >= 0.70; memory flat across row counts."
echo "processor pairs used (ombrix,fastload): $(sort "$work/cpus.used" | uniq -c | awk '{ printf "%s x%s  ", $2, $1 }')"

# ---- storing on: the stand-in's SQLite database takes every row
if [ "$store_rows" -gt 0 ]; then
  csv=$work/store.csv
  makecsv "$store_rows" "$csv"
  graph "$work/tds.ombrix" "$csv" "$(writer '')"
  : > "$work/tds.runs"
  for ((r = 0; r < (repeat < 3 ? repeat : 3); r++)); do
    # a fresh database each time: the table must not exist yet
    pick_pair far
    export OMBRIX_TD_DATA_DIR=$work/td-store-$r
    mkdir -p "$OMBRIX_TD_DATA_DIR"
    printf '%s\n' "$password" | "$bin/teradata-standin" init --tdpid bench --user loader >/dev/null
    run_graph "$work/tds.ombrix" >> "$work/tds.runs"
  done
  read -r st st_lo st_hi <<< "$(awk -v n="$store_rows" -v s="$setup_td" '{ t = $1 - s; if (t < 0.001) t = 0.001; print n / t }' "$work/tds.runs" | stats)"
  printf '\nstoring on, %d rows: %.0f rows/s (%.0f-%.0f); the limit is then the stand-in database (see docs/loadrun.md)\n' \
    "$store_rows" "$st" "$st_lo" "$st_hi"
fi
