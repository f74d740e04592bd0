#!/usr/bin/env bash
# Renews the pictures of the README: every tab of the TeradataWriter panel (with the graph that
# `ombrix new-load` makes of examples/customers.csv) and of the SCDWizard panel, rendered offscreen by
# `ombrix screenshot` into docs/images/. Usage: scripts/screenshots.sh [BUILD_DIR] (default build; it
# must hold a build, see scripts/build.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
ombrix=$build/bin/ombrix
[ -x "$ombrix" ] || { echo "scripts/screenshots.sh: no $ombrix; build first (scripts/build.sh $build)" >&2; exit 1; }
out=$top/docs/images
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# The writer as new-load sets it up; the password only fills the field (it shows as dots).
cp "$top/examples/customers.csv" "$work/customers.csv"
printf '%s\n' "screenshot only" |
  "$ombrix" new-load "$work/customers.csv" --table customers --tdpid local --login loader >/dev/null
# The pictures show the FastLoad path as the build folder has it, not this machine's.
sed -i "s|fastLoadPath='[^']*'|fastLoadPath='build/bin/fastload'|" "$work/customers.ombrix"
"$ombrix" new SCDWizard > "$work/scd.ombrix"

rm -f "$out"/TeradataWriter-*.png "$out"/SCDWizard-*.png
"$ombrix" screenshot "$work/customers.ombrix" --action 2 --out "$out"
"$ombrix" screenshot "$work/scd.ombrix" --action 1 --out "$out"
