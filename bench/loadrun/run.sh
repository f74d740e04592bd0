#!/usr/bin/env bash
# Whole-process benchmark of a load: `ombrix run` on a generated CSV graph, the rows going through the
# real shared-memory ring and INMOD module into the `fastload` stand-in with its storage switched off
# (--no-store), beside the same graph with the TeradataWriter replaced by the host's CSV sink.
# Reports rows per second of both, their ratio, and the peak resident memory (VmHWM) of `ombrix` and of
# `fastload`, for each row count given, so that growth with the number of rows shows.
#
# Usage: bench/loadrun/run.sh [BUILD_DIR] [ROWS...]     (defaults: build, 250000 1000000)
# Needs /usr/bin/time (Debian package "time"). Runs each graph REPEAT times (default 3) and keeps the
# fastest run.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(250000 1000000)
repeat=${REPEAT:-3}
bin=$(cd "$build/bin" && pwd)
for tool in ombrix fastload teradata-standin OmbrixPluginTeradata.so OmbrixTeradata.so; do
  [ -e "$bin/$tool" ] || { echo "missing $bin/$tool: build first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ombrix-loadbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export OMBRIX_TD_DATA_DIR=$work/td
mkdir -p "$OMBRIX_TD_DATA_DIR"
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$password" | "$bin/teradata-standin" init --tdpid bench --user loader >/dev/null
export OMBRIX_DEFAULT_PASSWORD=$password

# FastLoad under /usr/bin/time, so that its peak memory is recorded too; the writer starts this script
# with FastLoad's arguments and the script on standard input.
cat > "$work/fastload-timed.sh" <<SCRIPT
#!/usr/bin/env bash
exec /usr/bin/time -f '%M' -o "$work/fastload.rss" "$bin/fastload" "\$@"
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
writer="<TeradataWriter id='2' version='2.08' tableName='bench' login='loader' tdPID='bench' fastLoadPath='$work/fastload-timed.sh' flOptions='--no-store'>
<CreateTable>CREATE MULTISET TABLE bench (id INTEGER, amount FLOAT, name VARCHAR(40) CHARACTER SET UNICODE, city VARCHAR(20))</CreateTable>
<Definitions><Def name='id' len='4' t='5'/><Def name='name' len='40'/><Def name='city' len='20'/></Definitions>
</TeradataWriter>"
sink="<writeCSV id='2' version='1' file='$work/out.csv'/>"

# Runs graph $1 REPEAT times; prints "seconds ombrix_kib fastload_kib" of the fastest run.
measure() {
  local best="" line
  for ((r = 0; r < repeat; r++)); do
    rm -f "$work/fastload.rss" "$work/out.csv"
    /usr/bin/time -f '%e %M' -o "$work/ombrix.time" "$bin/ombrix" --log-level 1 run "$1" \
      || { echo "the graph $1 failed" >&2; exit 1; }
    line="$(cat "$work/ombrix.time") $( [ -f "$work/fastload.rss" ] && cat "$work/fastload.rss" || echo -)"
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
  done
  echo "$best"
}

printf '%-9s | %-30s | %-30s | %s\n' rows "ombrix -> TeradataWriter -> fastload" "ombrix -> writeCSV" ratio
printf '%-9s | %-30s | %-30s | %s\n' "" "rows/s   ombrix RSS  fastload RSS" "rows/s   ombrix RSS" "(CSV/TD)"
for n in "${counts[@]}"; do
  csv=$work/in-$n.csv
  awk -v n="$n" 'BEGIN {
    print "id:K,amount:F,name,city";
    for (i = 0; i < n; i++)
      printf "%d,%.2f,Zoë Ångström %d,Besançon %d\n", i, (i % 100000) / 7.0, i, i % 500
  }' > "$csv"
  graph "$work/td.ombrix" "$csv" "$writer"
  graph "$work/csv.ombrix" "$csv" "$sink"
  read -r t1 m1 f1 <<< "$(measure "$work/td.ombrix")"
  read -r t2 m2 _ <<< "$(measure "$work/csv.ombrix")"
  awk -v n="$n" -v t1="$t1" -v m1="$m1" -v f1="$f1" -v t2="$t2" -v m2="$m2" 'BEGIN {
    r1 = n / (t1 > 0 ? t1 : 0.001); r2 = n / (t2 > 0 ? t2 : 0.001);
    printf "%-9d | %8.0f %8.1f MiB %8.1f MiB | %8.0f %8.1f MiB         | %.2f\n", n, r1, m1 / 1024, f1 / 1024, r2, m2 / 1024, r2 / r1
  }'
  rm -f "$csv"
done
