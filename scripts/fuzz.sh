#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS (side by side) on a corpus seeded
# from tests/data, copied to a temporary folder. Prints the executions of each.
#   scripts/fuzz.sh [SECONDS]      default 60
# Without clang (and not root to install it) it says so and does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

if ! command -v clang++ >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: clang"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends clang >/dev/null || true
  fi
fi
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang is not available; the fuzz targets are skipped" >&2
  exit 0
fi

dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOVDEK_FUZZ=ON \
  -DPLOVDEK_TESTS=OFF >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6
cmake --build "$dir" -j "$jobs" >/dev/null

work=$(mktemp -d /tmp/plovdek-fuzz-corpus-XXXXXX)
trap 'rm -rf "$work"' EXIT
# What the targets write goes below the same folder.
export TMPDIR="$work"
data=tests/data
seeds() { # target -> the fixtures that seed it
  case "$1" in
    video_analyzer_fuzz) ls $data/*.m2v $data/*.mpg $data/*.vob $data/fuzz-crashes/video-* ;;
    pipeline_fuzz) ls $data/ntsc.m2v $data/pal.m2v ;;
    audio_wav_fuzz) ls $data/*.wav ;;
    audio_aiff_fuzz) ls $data/*.aiff $data/*.aifc ;;
    audio_ac3_fuzz) ls $data/*.ac3 ;;
    audio_mpeg_fuzz) ls $data/*.mp2 $data/ps-*.mpg ;;
    check_image*) ls $data/ntsc.m2v ;;
    description_fuzz) ls $data/descriptions/*.toml ;;
    subpicture_fuzz) ls $data/subpicture/*.spu ;;
    *) find $data -maxdepth 1 -type f ! -name "*.sh" ;;
  esac
}
# A target whose input carries a fixed beginning is seeded without it.
strip() { # target file
  case "$1" in
    audio_wav_fuzz|audio_aiff_fuzz) tail -c +5 "$2" ;;
    audio_ac3_fuzz) tail -c +3 "$2" ;;
    *) cat "$2" ;;
  esac
}

# One target: seed its corpus, run it, leave its summary line in $work/TARGET.result.
run_target() { # program
  local program=$1 target corpus log result execs
  target=$(basename "$program")
  corpus="$work/$target"
  mkdir -p "$corpus" "$work/artifacts"
  for f in $(seeds "$target"); do strip "$target" "$f" >"$corpus/$(basename "$f")"; done
  # Readers of disc images start from an image the tool makes.
  case "$target" in
    check_image*)
      "$dir/cli/plovdek" -q "$data/ntsc.m2v" "$data/ac3-48k-stereo.ac3" -o "$work/image-set-$target" \
        --image "$corpus/seed.iso" >/dev/null 2>&1 || true ;;
  esac
  # Whole builds run faster from a stream of a few small pictures.
  if [ "$target" = pipeline_fuzz ] && command -v ffmpeg >/dev/null 2>&1; then
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=gray:size=176x120:rate=25 \
      -frames:v 4 -c:v mpeg2video -g 2 -f mpeg2video "$corpus/tiny.m2v" || true
  fi
  log="$work/$target.log"
  if "$program" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/$target-" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  printf '%-22s %-6s %12s executions in %ss\n' "$target" "$result" "${execs:-?}" "$seconds" \
    >"$work/$target.result"
}

# The targets run side by side, as many at a time as there are processors.
running=0
for program in "$dir"/fuzz/*_fuzz; do
  if [ "$running" -ge "$(nproc 2>/dev/null || echo 2)" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$program" &
  running=$((running + 1))
done
wait

status=0
for program in "$dir"/fuzz/*_fuzz; do
  result="$work/$(basename "$program").result"
  [ -f "$result" ] || echo "$(basename "$program") FAILED (did not run)" >"$result"
  line=$(cat "$result")
  echo "fuzz: $line"
  case "$line" in
    *" FAILED "*)
      status=1
      target=$(basename "$result" .result)
      tail -40 "$work/$target.log" >&2
      mkdir -p build/fuzz-artifacts
      cp "$work"/artifacts/"$target"-* build/fuzz-artifacts/ 2>/dev/null || true ;;
  esac
done
[ $status -eq 0 ] || echo "fuzz: crashing inputs are in build/fuzz-artifacts" >&2
exit $status
