#!/usr/bin/env bash
# Runs every benchmark of bench/ (each compares a stage with `cp` of the same
# bytes on the same disk and prints its figures). BENCH_DIR sets the scratch
# folder (default /tmp/plovdek-bench); BENCH_MB the size of the title.
set -euo pipefail
cd "$(dirname "$0")/.."
for script in bench/video.sh bench/audio.sh bench/fileset.sh bench/image.sh; do
  if [ -f "$script" ]; then
    echo "== $script"
    bash "$script"
  fi
done
