#!/usr/bin/env bash
# Builds plovdek and runs it on the sample that ships in tests/data: a DVD-Video
# file set in out/sample and its disc image out/sample.iso. Installs with
# apt-get what the build needs when run as root and it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
# What the build needs; the sample's inputs ship in tests/data.
source scripts/lib/need-packages.sh
need_packages "the build may fail" cmake make g++ pkg-config libtomlplusplus-dev \
  libavformat-dev libavcodec-dev libavutil-dev libass-dev libfontconfig-dev fonts-dejavu-core
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DPLOVDEK_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)"
mkdir -p out
# --force: a second run replaces the sample disc the first one made.
./build/release/cli/plovdek --force tests/data/ntsc.m2v tests/data/ac3-48k-stereo.ac3 -o out/sample --image out/sample.iso --label SAMPLE
ls -l out/sample/VIDEO_TS out/sample.iso
