#!/usr/bin/env bash
# Builds plovdek and runs every test. Installs the tools the tests need with
# apt-get when run as root and they are missing.
#   scripts/test.sh             normal build (build/test)
#   scripts/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer (build/sanitize)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/lib/need-packages.sh
need_packages "tests that need them are skipped" \
  cmake make g++ pkg-config libtomlplusplus-dev libgtest-dev ffmpeg lsdvd libdvdread-dev libdvdnav-dev \
  genisoimage xorriso p7zip-full udftools python3-pycdlib time bsdutils mjpegtools dvdauthor \
  libavformat-dev libavcodec-dev libavutil-dev libass-dev libfontconfig-dev fonts-dejavu-core \
  tesseract-ocr tesseract-ocr-eng tesseract-ocr-deu tesseract-ocr-fra

jobs=$(nproc 2>/dev/null || echo 2)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build/sanitize
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DPLOVDEK_SANITIZE=ON -DPLOVDEK_TESTS=ON >/dev/null
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir=build/test
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOVDEK_TESTS=ON >/dev/null
fi
cmake --build "$dir" -j "$jobs"
(cd "$dir" && ctest --output-on-failure -j "$jobs")
