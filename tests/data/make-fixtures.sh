#!/usr/bin/env bash
# Makes the small real streams of tests/data with ffmpeg. The results are
# committed, so the tests themselves never need ffmpeg to read them.
set -euo pipefail
cd "$(dirname "$0")"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
src() { # size rate frames
  echo "testsrc=size=$1:rate=$2,format=yuv420p"
}
mpeg2() { # extra args...
  ff "$@"
}

# NTSC 720x480 at 30000/1001, 15-picture GOPs, 4:3, 60 pictures (4 GOPs).
ff -f lavfi -i "$(src 720x480 30000/1001)" -frames:v 60 -c:v mpeg2video -b:v 600k -maxrate 4000k \
  -bufsize 1835k -g 15 -bf 2 -sc_threshold 1000000000 -aspect 4:3 -f mpeg2video ntsc.m2v
# PAL 720x576 at 25, 12-picture GOPs, 16:9, 48 pictures.
ff -f lavfi -i "$(src 720x576 25)" -frames:v 48 -c:v mpeg2video -b:v 600k -maxrate 4000k \
  -bufsize 1835k -g 12 -bf 2 -sc_threshold 1000000000 -aspect 16:9 -f mpeg2video pal.m2v
# 4:2:2 chroma, otherwise NTSC.
ff -f lavfi -i "testsrc=size=720x480:rate=30000/1001,format=yuv422p" -frames:v 30 -c:v mpeg2video \
  -pix_fmt yuv422p -b:v 600k -g 15 -bf 2 -sc_threshold 1000000000 -aspect 4:3 -f mpeg2video yuv422.m2v
# GOPs of 24 pictures: over the DVD limit of 18.
ff -f lavfi -i "$(src 720x480 30000/1001)" -frames:v 72 -c:v mpeg2video -b:v 500k -g 24 -bf 2 \
  -sc_threshold 1000000000 -aspect 4:3 -f mpeg2video longgop.m2v
# A program stream (system header in its first pack) and a VOB (navigation packs).
ff -f lavfi -i "$(src 720x480 30000/1001)" -frames:v 30 -c:v mpeg2video -b:v 500k -g 15 -aspect 4:3 \
  -f mpeg program.mpg
ff -f lavfi -i "$(src 720x480 30000/1001)" -frames:v 30 -c:v mpeg2video -b:v 500k -g 15 -aspect 4:3 \
  -f dvd video.vob
ls -l *.m2v *.mpg *.vob
