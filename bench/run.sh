#!/usr/bin/env bash
# Runs every benchmark of bench/ (each compares a stage with `cp` of the same
# bytes on the same disk and prints its figures); a benchmark that misses its
# limit does not stop the others. Exit status 1 when any missed.
set -uo pipefail
cd "$(dirname "$0")/.."
missed=()
for script in bench/video.sh bench/audio.sh bench/fileset.sh bench/image.sh bench/check.sh; do
  if [ -f "$script" ]; then
    echo "== $script"
    bash "$script" || missed+=("$script")
  fi
done
if [ ${#missed[@]} -gt 0 ]; then
  echo "missed a limit: ${missed[*]}"
  exit 1
fi
