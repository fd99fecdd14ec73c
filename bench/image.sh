#!/usr/bin/env bash
# Disc image benchmark: the image of a DVD-Video folder holding about BENCH_MB
# megabytes of title VOB, against `cp` of the same folder and against
# `genisoimage -dvd-video` on it (genisoimage -udf when the folder's IFO files
# are not a real file set). Prints wall time and peak memory of each (best of
# three warm runs) and the two ratios the image step must meet: at most 1.2
# times cp, and faster than genisoimage.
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

# Best wall time of three runs after a warm-up, and the peak memory of the best.
measure() {
  local best="" mem="" out="$1"
  shift
  "$@" >/dev/null 2>&1
  rm -rf "$out"
  for _ in 1 2 3; do
    sync
    local start end t m
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$dir/time.txt" "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.3f", (b - a) / 1e9}')
    read -r m <"$dir/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t mem=$m; fi
    rm -rf "$out"
  done
  echo "$best $mem"
}

image="$dir/out.iso"
copy="$dir/copy"
gen="$dir/gen.iso"
read -r t_image m_image < <(measure "$image" "$dir/image_bench" "$folder" "$image" BENCH)
read -r t_cp m_cp < <(measure "$copy" cp -r "$folder" "$copy")
if command -v genisoimage >/dev/null; then
  read -r t_gen m_gen < <(measure "$gen" genisoimage -quiet "$genisoimage_mode" -V BENCH -o "$gen" "$folder")
else
  t_gen="" m_gen=""
fi

echo "folder: $kind, $((bytes / 1048576)) MiB in $(ls "$folder/VIDEO_TS" | wc -l) files ($folder)"
printf "%-32s %8s s %8s KiB\n" "image (plovdek)" "$t_image" "$m_image"
printf "%-32s %8s s %8s KiB\n" "cp -r of the folder" "$t_cp" "$m_cp"
[ -n "$t_gen" ] && printf "%-32s %8s s %8s KiB\n" "genisoimage $genisoimage_mode" "$t_gen" "$m_gen"
awk -v i="$t_image" -v c="$t_cp" 'BEGIN{r = c > 0 ? i / c : 0;
  printf "image / cp          = %.2f (limit 1.20): %s\n", r, r <= 1.2 ? "ok" : "TOO SLOW"}'
if [ -n "$t_gen" ]; then
  awk -v i="$t_image" -v g="$t_gen" 'BEGIN{r = g > 0 ? i / g : 0;
    printf "image / genisoimage = %.2f (below 1): %s\n", r, r < 1 ? "ok" : "TOO SLOW"}'
fi
