#!/usr/bin/env bash
# Title VOB stage: multiplexing plus the navigation finishing pass of a large
# title, against cat of the same bytes into a new file on the same disk, both
# from the page cache; and the stage's peak memory. Method and figures:
# bench/lib.sh (interleaved rounds after a settle, median and range).
#
#   bench/video.sh [BUILD_DIR]
#
# The MPEG-2 source (at least 500 MB) is made with ffmpeg once and kept in
# $PLOVDEK_BENCH_CACHE (default ~/.cache/plovdek-bench). Work files go to
# $PLOVDEK_BENCH_WORK (default: a folder beside the cache, same disk).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/lib.sh"
build="${1:-$root/build}"
cache="${PLOVDEK_BENCH_CACHE:-$HOME/.cache/plovdek-bench}"
work="${PLOVDEK_BENCH_WORK:-$cache/video-work}"
source="$cache/title-500mb.m2v"
mkdir -p "$cache" "$work"

if [ ! -x "$build/tests/tools/mux_title" ]; then
  cmake -S "$root" -B "$build" -DPLOVDEK_TESTS=ON >/dev/null
  cmake --build "$build" --target mux_title -j"$(nproc)" >/dev/null
fi
mux="$build/tests/tools/mux_title"

if [ ! -s "$source" ]; then
  echo "making $source (once)..." >&2
  # 8 Mbit/s constant rate, 15-picture GOPs: about 1 MB a second, 520 s.
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
    -i "testsrc2=size=720x480:rate=30000/1001,noise=alls=12:allf=t" -t 520 \
    -c:v mpeg2video -b:v 8000k -minrate 8000k -maxrate 8000k -bufsize 1835k -g 15 -bf 2 \
    -sc_threshold 1000000000 -aspect 4:3 -threads "$(nproc)" -f mpeg2video "$source.part"
  mv "$source.part" "$source"
fi
bytes=$(stat -c %s "$source")
echo "source: $source, $((bytes / 1048576)) MiB"

bench_start "$work/results"
cat "$source" >/dev/null # the input hot in the page cache
for ((round = 1; round <= BENCH_RUNS; round++)); do
  rm -f "$work/copy.m2v" "$work/VTS_01_1.VOB" && bench_settle
  bench_time cat sh -c 'cat "$1" >"$2"' sh "$source" "$work/copy.m2v"
  rm -f "$work/copy.m2v" "$work/VTS_01_1.VOB" && bench_settle
  bench_time mux "$mux" "$source" "$work/VTS_01_1.VOB" "$work/"
done
vob_bytes=$(stat -c %s "$work/VTS_01_1.VOB")
rm -f "$work/copy.m2v" "$work/VTS_01_1.VOB"
bench_summary
ratio=$(bench_ratio mux cat)
rss_kib=$(bench_median mux 5)
printf 'title VOB: %d MiB\n' $((vob_bytes / 1048576))
printf 'multiplex + finishing / cat (wall+flush, medians): %s (limit 1.50)\n' "$ratio"
printf 'peak RSS: %d KiB (limit 32768)\n' "$rss_kib"
ok=1
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' || { echo "FAIL: slower than 1.5 x cat"; ok=0; }
[ "$rss_kib" -le 32768 ] || { echo "FAIL: peak memory above 32 MiB"; ok=0; }
[ $ok = 1 ] && echo "video bench: within limits"
[ $ok = 1 ]
