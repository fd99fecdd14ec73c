#!/usr/bin/env bash
# Compares the findings of two builds of `plovdek check` (their --json
# output) on titles made from the test fixtures, each as a folder and as an
# image, and on any further folders or images given. Usage:
#   scripts/check-same.sh OLD_CLI NEW_CLI [FOLDER_OR_IMAGE...]
# Exit status 1 when any output differs.
set -uo pipefail
cd "$(dirname "$0")/.."
old=$1
new=$2
shift 2
work=$(mktemp -d /tmp/check-same.XXXXXX)
trap 'rm -rf "$work"' EXIT
data=tests/data
targets=()
n=0
build() {
  n=$((n + 1))
  if "$new" -q -y "$@" -o "$work/t$n" --image "$work/t$n.iso" >/dev/null 2>&1; then
    targets+=("$work/t$n" "$work/t$n.iso")
  else
    echo "not built (refused): $(basename "$1") + $(basename "$2")"
  fi
}
for v in "$data"/*.m2v; do build "$v" "$data/ac3-48k-stereo.ac3"; done
for a in "$data"/*.ac3 "$data"/*.mp2 "$data"/*.wav "$data"/*.aif*; do build "$data/ntsc.m2v" "$a"; done
for v in "$data"/pal.m2v; do build "$v" "$data/mp2-48k-stereo.mp2"; done
targets+=("$@")
differ=0
for t in "${targets[@]}"; do
  "$old" check --json "$t" >"$work/old.json" 2>/dev/null
  a=$?
  "$new" check --json "$t" >"$work/new.json" 2>/dev/null
  b=$?
  lines=$(wc -l <"$work/new.json")
  if [ "$a" != "$b" ] || ! cmp -s "$work/old.json" "$work/new.json"; then
    echo "DIFFER: $t (exit $a / $b)"
    diff "$work/old.json" "$work/new.json" | head -5
    differ=1
  else
    echo "same: $t ($lines lines, exit $b)"
  fi
done
exit "$differ"
