#!/usr/bin/env bash
# Disc image benchmark: the image of a DVD-Video folder holding about BENCH_MB
# megabytes of title VOB, against `cp` of the same folder and against
# `genisoimage -dvd-video` on it (genisoimage -udf when the folder's IFO files
# are not a real file set). Prints wall time and peak memory of each (best of
# BENCH_RUNS warm rounds, default 5) and the two ratios the image step must
# meet: at most 1.2 times cp, and faster than genisoimage.
#
# The folder is a real file set when the build can make one (the title is
# encoded once with ffmpeg and cached in BENCH_DIR), else synthetic files.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${BENCH_DIR:-/tmp/plovdek-bench}/image
mb=${BENCH_MB:-1000}
mkdir -p "$dir"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DPLOVDEK_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

# The image step alone, on a folder that exists.
cat >"$dir/image_bench.cpp" <<'CPP'
#include <cstdio>
#include <exception>
#include "image/ImageBuilder.h"
int main(int argc, char** argv) {
  if (argc != 4) return 2;
  try {
    plovdek::CImageBuilder builder;
    plovdek::CHost quiet(
        [](void*, int, const char*, const char*, unsigned) { return 1; }, nullptr, nullptr, nullptr);
    builder.host = &quiet;
    builder.BuildImage(argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
CPP
g++ -O2 -std=c++20 -I"$root/src" -I"$root/include" "$dir/image_bench.cpp" \
  "$root/build/release/src/libplovdek_core.a" -o "$dir/image_bench"

# The folder: a real file set from an encoded title, or synthetic files.
folder="$dir/real/"
if [ ! -f "$folder/VIDEO_TS/VIDEO_TS.IFO" ] || [ "$(cat "$dir/real.mb" 2>/dev/null)" != "$mb" ]; then
  rm -rf "$folder"
  title="$dir/title.m2v"
  if [ "$(cat "$dir/title.mb" 2>/dev/null)" != "$mb" ]; then
    # 8 Mbit/s constant: one second of title per megabyte.
    ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=720x480:rate=30000/1001" -t "$mb" \
      -c:v mpeg2video -b:v 8M -minrate 8M -maxrate 8M -bufsize 1835k -g 15 -bf 2 \
      -pix_fmt yuv420p -f mpeg2video "$title"
    echo "$mb" >"$dir/title.mb"
  fi
  ./build/release/cli/plovdek "$title" --no-audio -o "$folder" >/dev/null 2>&1 || true
  echo "$mb" >"$dir/real.mb"
fi
if [ -f "$folder/VIDEO_TS/VIDEO_TS.IFO" ]; then
  kind="real file set"
  genisoimage_mode=-dvd-video
else
  kind="synthetic files (no file set could be built)"
  genisoimage_mode=-udf
  folder="$dir/synthetic/"
  if [ "$(cat "$dir/synthetic.mb" 2>/dev/null)" != "$mb" ]; then
    rm -rf "$folder"
    mkdir -p "$folder/VIDEO_TS" "$folder/AUDIO_TS"
    for f in VIDEO_TS.IFO VIDEO_TS.BUP VTS_01_0.IFO VTS_01_0.BUP; do
      head -c 30720 /dev/urandom >"$folder/VIDEO_TS/$f"
    done
    # VOB parts of at most 500000 sectors, as the split writes them.
    left=$((mb * 1024 * 1024)) part=1
    while [ "$left" -gt 0 ] && [ "$part" -le 9 ]; do
      size=$((left < 1024000000 ? left : 1024000000))
      head -c "$size" /dev/urandom >"$folder/VIDEO_TS/VTS_01_${part}.VOB"
      left=$((left - size)) part=$((part + 1))
    done
    echo "$mb" >"$dir/synthetic.mb"
  fi
fi
bytes=$(du -sb "$folder/VIDEO_TS" | cut -f1)

# One run: wall time until the command ends, wall time until its output is
# on the disk (the command and a sync), and peak memory. The output is
# removed afterwards.
run_once() {
  local out="$1" start end synced
  shift
  sync
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$dir/time.txt" "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  sync
  synced=$(date +%s%N)
  rm -rf "$out"
  awk -v a="$start" -v b="$end" -v c="$synced" 'BEGIN{printf "%.3f %.3f", (b - a) / 1e9, (c - a) / 1e9}'
  echo " $(cat "$dir/time.txt")"
}

min() { awk -v a="$1" -v b="$2" 'BEGIN{print (a == "" || b < a) ? b : a}'; }

image="$dir/out.iso"
copy="$dir/copy"
gen="$dir/gen.iso"
have_gen=$(command -v genisoimage >/dev/null && echo 1 || echo 0)
runs=${BENCH_RUNS:-5}
# Rounds of the three after a warm-up round, so that each meets the same state
# of the page cache; the best times of each count.
declare -A t s m
for round in $(seq 0 "$runs"); do
  for what in image cp gen; do
    case $what in
      image) cmd=("$dir/image_bench" "$folder" "$image" BENCH) out=$image ;;
      cp) cmd=(cp -r "$folder" "$copy") out=$copy ;;
      gen)
        [ "$have_gen" = 1 ] || continue
        cmd=(genisoimage -quiet "$genisoimage_mode" -V BENCH -o "$gen" "$folder") out=$gen ;;
    esac
    read -r tw ts mem < <(run_once "$out" "${cmd[@]}")
    [ "$round" = 0 ] && continue
    t[$what]=$(min "${t[$what]:-}" "$tw")
    s[$what]=$(min "${s[$what]:-}" "$ts")
    m[$what]=$mem
  done
done

echo "folder: $kind, $((bytes / 1048576)) MiB in $(ls "$folder/VIDEO_TS" | wc -l) files ($folder)"
printf "%-28s %10s %14s %12s\n" "" "written" "on the disk" "peak memory"
row() { printf "%-28s %8s s %12s s %8s KiB\n" "$1" "${t[$2]}" "${s[$2]}" "${m[$2]}"; }
row "image (plovdek)" image
row "cp -r of the folder" cp
[ "$have_gen" = 1 ] && row "genisoimage $genisoimage_mode" gen
ratio() {
  awk -v a="$2" -v b="$3" -v limit="$4" -v name="$1" 'BEGIN{r = b > 0 ? a / b : 0;
    printf "%-34s %.2f (limit %.2f): %s\n", name, r, limit, r <= limit ? "ok" : "TOO SLOW"}'
}
ratio "image / cp, written" "${t[image]}" "${t[cp]}" 1.2
ratio "image / cp, on the disk" "${s[image]}" "${s[cp]}" 1.2
if [ "$have_gen" = 1 ]; then
  ratio "image / genisoimage, written" "${t[image]}" "${t[gen]}" 1.0
  ratio "image / genisoimage, on the disk" "${s[image]}" "${s[gen]}" 1.0
fi
