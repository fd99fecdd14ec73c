#!/usr/bin/env bash
# Whole build with an image, as a user runs it, against the I/O floor of the
# same bytes in the same run: `cat` the inputs into one file (the title VOB's
# write) and `cp` that file to a second one (the image's copy).
#
#   bench/build.sh [CLI]        (default: build/release/cli/plovdek, built if missing)
#
# The inputs are made with ffmpeg once and kept in $PLOVDEK_BENCH_CACHE
# (default ~/.cache/plovdek-bench): $PLOVDEK_BENCH_MINUTES (default 10) of
# NTSC 8 Mbit/s MPEG-2 video with 448 kbit/s AC-3 (PLOVDEK_BENCH_AUDIO=wav:
# 16-bit PCM instead). Outputs go to $PLOVDEK_BENCH_WORK (default: beside the
# cache, the same disk). Method and figures: bench/lib.sh (interleaved
# rounds after a settle, median and range; PLOVDEK_BENCH_RUNS, default 5).
# Limit: the build within PLOVDEK_BENCH_LIMIT (default 1.10) times the floor
# (wall + flush, medians); peak memory at most 16 MiB.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
cli=${1:-$root/build/release/cli/plovdek}
minutes=${PLOVDEK_BENCH_MINUTES:-10}
kind=${PLOVDEK_BENCH_AUDIO:-ac3}
limit=${PLOVDEK_BENCH_LIMIT:-1.10}
cache=${PLOVDEK_BENCH_CACHE:-$HOME/.cache/plovdek-bench}
work=${PLOVDEK_BENCH_WORK:-$cache/build-work}
video=$cache/build-$minutes.m2v
audio=$cache/build-$minutes.$kind
ac3=$cache/build-$minutes.ac3
mkdir -p "$cache" "$work"

if [ ! -x "$cli" ]; then
  cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/release" -j6 >/dev/null
fi
if [ ! -s "$video" ]; then
  echo "making $video ($minutes min, once)..." >&2
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
    -i "testsrc2=size=720x480:rate=30000/1001,noise=alls=12:allf=t" -t $((minutes * 60)) \
    -c:v mpeg2video -b:v 8000k -minrate 8000k -maxrate 8000k -bufsize 1835k -g 15 -bf 2 \
    -sc_threshold 1000000000 -aspect 4:3 -threads 6 -f mpeg2video "$video.part" &&
    mv "$video.part" "$video" || exit 2
fi
for k in ac3 "$kind"; do
  [ -s "$cache/build-$minutes.$k" ] && continue
  codec=(-c:a ac3 -b:a 448k -f ac3)
  [ "$k" = wav ] && codec=(-c:a pcm_s16le -f wav)
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -ac 2 -t $((minutes * 60)) "${codec[@]}" "$cache/build-$minutes.$k" || exit 2
done

bench_start "$work/results-$(date +%Y%m%d-%H%M%S)"
echo "inputs: $video, $audio; CLI $cli"
cat "$video" "$audio" "$ac3" >/dev/null # inputs hot in the page cache
out=$work/out
for ((round = 1; round <= BENCH_RUNS; round++)); do
  echo "-- round $round"
  rm -rf "$out" && mkdir -p "$out" && bench_settle
  bench_time build "$cli" -q -y "$video" "$audio" -o "$out/set/" --image "$out/image.iso" \
    --label BENCH || exit 1
  rm -rf "$out" && mkdir -p "$out" && bench_settle
  bench_time floor sh -c 'cat "$1" "$2" >"$3" && cp "$3" "$4"' sh "$video" "$ac3" \
    "$out/vob" "$out/image"
done
rm -rf "$out"
bench_summary
ratio=$(bench_ratio build floor)
rss=$(awk '$1 == "build" && $5 > m { m = $5 } END { print m + 0 }' "$BENCH_TSV")
echo "build/floor (wall+flush, medians): $ratio (limit $limit); peak RSS of the build: $((rss / 1024)) MiB (limit 16)"
awk -v r="$ratio" -v l="$limit" -v m="$rss" 'BEGIN { exit !(r <= l && m <= 16384) }' &&
  echo "build bench: within limits" || { echo "build bench: MISSED a limit"; exit 1; }
