#!/usr/bin/env bash
# Benchmark of the file-set stage: scan of a large title VOB, both
# information files with their backups, and the split into parts, against a
# plain `cp` of the same title VOB. Target: the stage within 1.5 times cp.
#
# The title VOB is a real title from the multiplexer (tests/data/ntsc.m2v,
# built without audio) repeated to BENCH_MB megabytes (default 2200: about
# 1.1 million sectors, three parts). Both runs read a warm page cache; each
# run is timed to the end of a sync, and the best run of each is compared.
#
# Usage: bench/fileset.sh [build-dir]   (default: build, configured if needed)
# Environment: BENCH_MB, BENCH_DIR (scratch folder, default /tmp/plovdek-bench),
# FILESET_BENCH_RUNS (default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
sectors=$((${BENCH_MB:-2200} * 1000 * 1000 / 2048))
runs=${FILESET_BENCH_RUNS:-3}
work=${BENCH_DIR:-/tmp/plovdek-bench}/fileset
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j8 --target plovdek_cli plovdek_core >/dev/null

rm -rf "$work" && mkdir -p "$work/seed" "$work/out/VIDEO_TS"
trap 'rm -rf "$work"' EXIT

# The driver: the file-set stage alone, as the controller runs it.
cat >"$work/driver.cpp" <<'CPP'
#include <cstdio>
#include "fileset/IfoBuilder.h"
int main(int, char** argv) {
  plovdek::CIfoBuilder b;
  b.horizontalSize = 720;
  b.frameRateCode = 4;
  b.aspectRatioCode = 2;
  b.managerMenuAudio = b.titleMenuAudio = {1, 1, 16, {'e', 'n'}};
  b.BuildFileSet(argv[1]);
  std::printf("vobus %u duration %u\n", b.titleVobScan.vobuCount, b.titleVobScan.durationFrames);
}
CPP
c++ -O2 -std=c++20 -I"$root/src" -I"$root/include" "$work/driver.cpp" "$build/src/libplovdek_core.a" \
  -o "$work/driver"

"$build/cli/plovdek" -q -y --no-audio "$root/tests/data/ntsc.m2v" -o "$work/seed/" >/dev/null
python3 - "$work/seed/VIDEO_TS/VTS_01_1.VOB" "$work/big.vob" "$sectors" <<'PY'
import sys
seed = open(sys.argv[1], 'rb').read()
total = int(sys.argv[3]) * 2048
with open(sys.argv[2], 'wb') as out:
    chunk = seed * max(1, (64 << 20) // len(seed))
    left = total
    while left > 0:
        out.write(chunk[:left])
        left -= min(left, len(chunk))
PY
cat "$work/big.vob" >/dev/null  # warm the cache
echo "title VOB: $sectors sectors ($(du -h --apparent-size "$work/big.vob" | cut -f1))"

now() { date +%s.%N; }
best_cp=999999 best_stage=999999
for run in $(seq "$runs"); do
  rm -f "$work/out/VIDEO_TS/"*
  sync
  t0=$(now); cp "$work/big.vob" "$work/copy.vob"; sync; t1=$(now)
  mv "$work/copy.vob" "$work/out/VIDEO_TS/VTS_01_1.VOB"
  sync
  t2=$(now)
  /usr/bin/time -v -o "$work/time.txt" "$work/driver" "$work/out/" >"$work/driver.txt"
  sync
  t3=$(now)
  cp_s=$(echo "$t1 - $t0" | bc -l); stage_s=$(echo "$t3 - $t2" | bc -l)
  rss=$(awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}' "$work/time.txt")
  printf 'run %d: cp %.2f s, scan+IFO+split %.2f s, peak RSS %s kB (%s)\n' "$run" "$cp_s" \
    "$stage_s" "$rss" "$(cat "$work/driver.txt")"
  best_cp=$(echo "if ($cp_s < $best_cp) $cp_s else $best_cp" | bc -l)
  best_stage=$(echo "if ($stage_s < $best_stage) $stage_s else $best_stage" | bc -l)
done

# The parts together are the title VOB.
ls -l "$work/out/VIDEO_TS/"
cat "$work/out/VIDEO_TS/"VTS_01_?.VOB | cmp - "$work/big.vob" && echo "parts equal the title VOB"
ratio=$(echo "$best_stage / $best_cp" | bc -l)
printf 'best: cp %.2f s, stage %.2f s, ratio %.2f (target <= 1.50)\n' "$best_cp" "$best_stage" "$ratio"
if (($(echo "$ratio <= 1.5" | bc -l))); then echo "PASS"; else echo "FAIL"; exit 1; fi
