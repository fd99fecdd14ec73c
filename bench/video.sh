#!/usr/bin/env bash
# Title VOB stage: multiplexing plus the navigation finishing pass of a large
# title, against cp of the same bytes on the same disk, both from the page
# cache; and the stage's peak memory.
#
#   bench/video.sh [BUILD_DIR]
#
# The MPEG-2 source (at least 500 MB) is made with ffmpeg once and kept in
# $PLOVDEK_BENCH_CACHE (default ~/.cache/plovdek-bench). Work files go to
# $PLOVDEK_BENCH_WORK (default: a folder beside the cache, same disk).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cache="${PLOVDEK_BENCH_CACHE:-$HOME/.cache/plovdek-bench}"
work="${PLOVDEK_BENCH_WORK:-$cache/video-work}"
runs="${PLOVDEK_BENCH_RUNS:-5}"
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

# Both sides read from the page cache; each output file is new.
cat "$source" >/dev/null
seconds() { # command...: wall seconds of one run, from a clean page cache state
  local start end
  sync
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
synced() { "$@" && sync; } # the command, and its bytes on the disk
best() { sort -g | head -1; }

cp_times=() dd_times=() mux_times=() cp_disk=() mux_disk=()
for _ in $(seq "$runs"); do
  rm -f "$work/copy.m2v" "$work/VTS_01_1.VOB"
  cp_times+=("$(seconds cp "$source" "$work/copy.m2v")")
  rm -f "$work/copy.m2v"
  # For scale: a copy through user memory, as any program that changes the
  # bytes must make (cp copies inside the kernel).
  dd_times+=("$(seconds dd if="$source" of="$work/copy.m2v" bs=1M status=none)")
  rm -f "$work/copy.m2v"
  mux_times+=("$(seconds "$mux" "$source" "$work/VTS_01_1.VOB" "$work/")")
  rm -f "$work/VTS_01_1.VOB"
  cp_disk+=("$(seconds synced cp "$source" "$work/copy.m2v")")
  rm -f "$work/copy.m2v"
  mux_disk+=("$(seconds synced "$mux" "$source" "$work/VTS_01_1.VOB" "$work/")")
  rm -f "$work/VTS_01_1.VOB"
done
cp_best=$(printf '%s\n' "${cp_times[@]}" | best)
mux_best=$(printf '%s\n' "${mux_times[@]}" | best)
dd_best=$(printf '%s\n' "${dd_times[@]}" | best)
cp_disk_best=$(printf '%s\n' "${cp_disk[@]}" | best)
mux_disk_best=$(printf '%s\n' "${mux_disk[@]}" | best)
ratio=$(echo "$mux_best / $cp_best" | bc -l)
disk_ratio=$(echo "$mux_disk_best / $cp_disk_best" | bc -l)

rm -f "$work/VTS_01_1.VOB"
/usr/bin/time -v "$mux" "$source" "$work/VTS_01_1.VOB" "$work/" 2>"$work/time.txt" >/dev/null
rss_kib=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/time.txt")
vob_bytes=$(stat -c %s "$work/VTS_01_1.VOB")
rm -f "$work/VTS_01_1.VOB" "$work/time.txt"

printf 'cp:                     %s s (best of %s: %s)\n' "$cp_best" "$runs" "${cp_times[*]}"
printf 'dd bs=1M (user copy):   %s s (best of %s: %s)\n' "$dd_best" "$runs" "${dd_times[*]}"
printf 'multiplex + finishing:  %s s (best of %s: %s)\n' "$mux_best" "$runs" "${mux_times[*]}"
printf 'title VOB:              %d MiB\n' $((vob_bytes / 1048576))
printf 'ratio to cp:            %.2f (limit 1.50)\n' "$ratio"
printf 'on the disk (with sync): cp %s s, stage %s s, ratio %.2f\n' "$cp_disk_best" "$mux_disk_best" "$disk_ratio"
printf 'peak RSS:               %d KiB (limit 32768)\n' "$rss_kib"
ok=1
[ "$(echo "$ratio <= 1.5" | bc -l)" = 1 ] || { echo "FAIL: slower than 1.5 x cp"; ok=0; }
[ "$rss_kib" -le 32768 ] || { echo "FAIL: peak memory above 32 MiB"; ok=0; }
[ $ok = 1 ] && echo "video bench: within limits"
[ $ok = 1 ]
