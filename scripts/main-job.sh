#!/usr/bin/env bash
# The main job: on a fresh Debian 12 machine, installs what is missing, builds into build/, makes a local
# Teradata stand-in database with a user, and loads examples/customers.csv into the table "customers"
# through FastLoad with the example graph; prints the run's report, a few loaded rows and how many rows
# ended with each status.
#
# The user's password is generated here for this run only. It is handed to the database on standard
# input and to the writer through the environment (OMBRIX_DEFAULT_PASSWORD), so it is never on a command
# line, in the graph or in a file.
#
# Environment: OMBRIX_MAIN_JOB_DIR, the folder for the database, the graph and the status CSV (default
# build/main-job); OMBRIX_MAIN_JOB_CSV, another CSV to load with the same graph (default
# examples/customers.csv; it must have the example's columns, see docs/loadrun.md).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/install-deps.sh
echo "== build"
scripts/build.sh build

bin=$top/build/bin
work=${OMBRIX_MAIN_JOB_DIR:-$top/build/main-job}
data=${OMBRIX_MAIN_JOB_CSV:-$top/examples/customers.csv}
data=$(cd "$(dirname "$data")" && pwd)/$(basename "$data")
mkdir -p "$work"
work=$(cd "$work" && pwd)
export OMBRIX_TD_DATA_DIR=$work/teradata
mkdir -p "$OMBRIX_TD_DATA_DIR"

echo "== local Teradata database (TDPID local, user loader)"
password=$(od -An -N18 -tx1 /dev/urandom | tr -d ' \n')
rm -f "$OMBRIX_TD_DATA_DIR/local.sqlite"
printf '%s\n' "$password" | "$bin/teradata-standin" init --tdpid local --user loader

# The graph with this machine's paths; & and ' are escaped for the XML attribute and element texts.
xml_escape() { printf '%s' "$1" | sed -e 's/&/\&amp;/g' -e "s/'/\&apos;/g" -e 's/</\&lt;/g'; }
sed_escape() { printf '%s' "$1" | sed -e 's/[\\|&]/\\&/g'; }
graph=$work/customers.ombrix
status=$work/customers-status.csv
sed -e "s|@DATA@|$(sed_escape "$(xml_escape "$data")")|" \
    -e "s|@STATUS@|$(sed_escape "$(xml_escape "$status")")|" \
    -e "s|@FASTLOAD@|$(sed_escape "$(xml_escape "$bin/fastload")")|" \
    examples/customers.ombrix.in > "$graph"

echo "== ombrix run $graph"
rc=0
OMBRIX_DEFAULT_PASSWORD=$password "$bin/ombrix" run "$graph" || rc=$?
unset password
if [ "$rc" -ne 0 ]; then
  echo "The graph failed (exit code $rc)." >&2
  exit "$rc"
fi

echo "== the first rows of the table customers"
"$bin/teradata-standin" rows --tdpid local --table customers | sed -n '1,6p'
echo "== rows of $status by status (0 sent, 1 skipped by the filter, 2-8 rejected)"
awk -F, 'NR > 1 { n[$NF]++ } END { for (s in n) printf "  status %s: %d rows\n", s, n[s] }' "$status" | sort
echo "== done: edit $graph (or examples/customers.ombrix.in) to load your own CSV"
