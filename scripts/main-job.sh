#!/usr/bin/env bash
# The main job: on a fresh Debian 12 machine, installs what is missing, builds into build/, makes a local
# Teradata stand-in database with a user, writes a load graph for examples/customers.csv with
# `ombrix new-load` (types inferred from the file, table "customers"), checks it with `ombrix check` and
# runs it with `ombrix run`;
# prints the run's summary, a few loaded rows and how many rows ended with each status.
#
# The user's password is generated here. It goes to the database and to new-load on standard input
# only, never on a command line or in the environment; the graph keeps it encrypted, so the generated
# graph runs again later:
#   OMBRIX_TD_DATA_DIR=build/main-job/teradata build/bin/ombrix run build/main-job/customers.ombrix
#
# Environment: OMBRIX_MAIN_JOB_DIR, the folder for the database, the CSV copy, the graph and the status
# CSV (default build/main-job); OMBRIX_MAIN_JOB_CSV, another CSV to load instead of the example (any
# columns: new-load infers them); JOBS, the build's parallel jobs (default: the machine's cores).
# Arguments go to new-load as they are: the options its refusal of a CSV names (--rename, --skip-lines,
# --names, --null, ...), e.g. OMBRIX_MAIN_JOB_CSV=prices.csv scripts/main-job.sh --rename Date=Date_
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/install-deps.sh
echo "== build"
scripts/build.sh build

bin=$top/build/bin
work=${OMBRIX_MAIN_JOB_DIR:-$top/build/main-job}
data=${OMBRIX_MAIN_JOB_CSV:-$top/examples/customers.csv}
mkdir -p "$work"
work=$(cd "$work" && pwd)
export OMBRIX_TD_DATA_DIR=$work/teradata
mkdir -p "$OMBRIX_TD_DATA_DIR"

echo "== local Teradata database (TDPID local, user loader)"
password=$(od -An -N18 -tx1 /dev/urandom | tr -d ' \n')
rm -f "$OMBRIX_TD_DATA_DIR/local.sqlite"
printf '%s\n' "$password" | "$bin/teradata-standin" init --tdpid local --user loader

# The CSV is copied into the job's folder: new-load puts the status file beside it.
csv=$work/$(basename "$data")
[ "$(cd "$(dirname "$data")" && pwd)/$(basename "$data")" = "$csv" ] || cp "$data" "$csv"
name=$(basename "$csv"); name=${name%.*}
graph=$work/$name.ombrix
status=$work/$name-status.csv

echo "== ombrix new-load $csv --table customers $*"
rc=0
printf '%s\n' "$password" |
  "$bin/ombrix" new-load "$csv" --table customers --tdpid local --login loader --out "$graph" --force "$@" || rc=$?
unset password
if [ "$rc" -ne 0 ]; then
  echo "new-load refused the CSV (exit code $rc); nothing was loaded. The options it names go after the" >&2
  echo "command: OMBRIX_MAIN_JOB_CSV=$data scripts/main-job.sh OPTIONS" >&2
  exit "$rc"
fi

# The stand-in's ODBC driver under the name the writer's checks ask for (user setting teradataOdbcDriver,
# default "Teradata"): the check counts the table's rows and sees a load's lock through it.
mkdir -p "$work/odbc"
printf '[Teradata]\nDriver = %s\nDontDLClose = 1\n' "$bin/libtdodbc.so" > "$work/odbc/odbcinst.ini"
: > "$work/odbc/odbc.ini"
export ODBCSYSINI=$work/odbc ODBCINI=$work/odbc/odbc.ini

echo "== ombrix check $graph"
rc=0
"$bin/ombrix" check "$graph" || rc=$?
if [ "$rc" -ne 0 ]; then
  echo "The check found problems (exit code $rc); nothing was loaded." >&2
  exit "$rc"
fi

echo "== ombrix run $graph"
rc=0
"$bin/ombrix" run "$graph" || rc=$?
if [ "$rc" -ne 0 ]; then
  echo "The graph failed (exit code $rc)." >&2
  exit "$rc"
fi

echo "== the first rows of the table customers"
"$bin/teradata-standin" rows --tdpid local --table customers | sed -n '1,6p'
echo "== rows of $status by status (0 sent, 1 skipped by the filter, 2-8 rejected)"
awk -F, 'NR > 1 { n[$NF]++ } END { for (s in n) printf "  status %s: %d rows\n", s, n[s] }' "$status" | sort
echo "== done: run it again with"
echo "  OMBRIX_TD_DATA_DIR=$OMBRIX_TD_DATA_DIR $bin/ombrix run $graph"
echo "and check it before (the ODBC set-up lets it count the table's rows):"
echo "  ODBCSYSINI=$ODBCSYSINI OMBRIX_TD_DATA_DIR=$OMBRIX_TD_DATA_DIR $bin/ombrix check $graph"
