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
# Film with soft pulldown, as mpeg2enc (mjpegtools) writes it: 48 pictures
# coded at 23.976 with repeat_first_field, shown as 60 frames at 29.97.
ff -f lavfi -i "$(src 720x480 24000/1001)" -frames:v 48 -f yuv4mpegpipe -strict -1 - |
  mpeg2enc -v 0 -f 8 -p -n n -a 2 -b 1500 -q 24 -G 12 -g 12 -o pulldown.m2v
# 23.976 coded (frame_rate_code 1), 48 pictures, half size.
ff -f lavfi -i "$(src 352x240 24000/1001)" -frames:v 48 -c:v mpeg2video -b:v 200k -qmin 12 -g 12 \
  -bf 2 -sc_threshold 1000000000 -aspect 4:3 -f mpeg2video film.m2v
# Low-rate video at 352x240 (0.22 Mbit/s), 2 s to go with pcm-48k-stereo.wav.
ff -f lavfi -i "$(src 352x240 30000/1001)" -frames:v 60 -c:v mpeg2video -b:v 220k -qmin 12 \
  -maxrate 400k -bufsize 400k -g 15 -bf 2 -sc_threshold 1000000000 -aspect 4:3 -f mpeg2video \
  lowrate.m2v
# VBR 16:9 whose first GOP is large (6 noisy pictures, 330 KB: 13 Mbit/s
# over its 0.2 s), then 6 plain ones, as one stream of two parts.
ff -f lavfi -i "testsrc=size=720x480:rate=30000/1001,noise=alls=20:allf=t,format=yuv420p" \
  -frames:v 6 -c:v mpeg2video -q:v 9 -g 6 -bf 2 -sc_threshold 1000000000 -aspect 16:9 \
  -f mpeg2video bigfirst-1.tmp
ff -f lavfi -i "$(src 720x480 30000/1001)" -frames:v 6 -c:v mpeg2video -b:v 1000k -maxrate 9800k \
  -bufsize 1835k -g 6 -bf 2 -sc_threshold 1000000000 -aspect 16:9 -f mpeg2video bigfirst-2.tmp
cat bigfirst-1.tmp bigfirst-2.tmp > bigfirst.m2v
rm bigfirst-1.tmp bigfirst-2.tmp
# The opening of an 8 Mbit/s title, as the rate control of the encoder
# spends it on noisy pictures (24 of them, 0.8 s: 9.2 Mbit/s), then 36 plain
# ones at a lower rate (2.9 Mbit/s), as one 2 s stream of two parts: with
# linear PCM the first second needs more than the mux rate carries.
ff -f lavfi -i "testsrc2=size=720x480:rate=30000/1001,noise=alls=8:allf=t+u,format=yuv420p" \
  -frames:v 24 -c:v mpeg2video -b:v 8000k -maxrate 9000k -bufsize 1835k -g 15 -bf 2 \
  -sc_threshold 1000000000 -aspect 4:3 -f mpeg2video busystart-1.tmp
ff -f lavfi -i "testsrc2=size=720x480:rate=30000/1001,format=yuv420p" -frames:v 36 -c:v mpeg2video \
  -b:v 1500k -maxrate 9000k -bufsize 1835k -g 12 -bf 2 -sc_threshold 1000000000 -aspect 4:3 \
  -f mpeg2video busystart-2.tmp
cat busystart-1.tmp busystart-2.tmp > busystart.m2v
rm busystart-1.tmp busystart-2.tmp
# A sequence header before every second GOP only: 6 GOPs of 15 pictures,
# the headers (with their extensions) of GOPs 2, 4 and 6 taken out.
ff -f lavfi -i "$(src 352x240 30000/1001)" -frames:v 90 -c:v mpeg2video -b:v 200k -qmin 16 -g 15 \
  -bf 2 -sc_threshold 1000000000 -aspect 4:3 -f mpeg2video everyother.tmp
python3 - everyother.tmp everyother.m2v <<'PY'
import sys
es = open(sys.argv[1], 'rb').read()
heads = [i for i in range(len(es) - 3) if es[i:i + 4] == b'\x00\x00\x01\xb3']
out, at = bytearray(), 0
for n, h in enumerate(heads):
    if n % 2 == 1:
        out += es[at:h]
        at = es.index(b'\x00\x00\x01\xb8', h)
out += es[at:]
open(sys.argv[2], 'wb').write(out)
PY
rm everyother.tmp
# A closed GOP of 18 pictures, then an open one whose I-picture three
# B-pictures are shown before (its broken_link set: their reference, the GOP
# before in the stream it comes from, is not there): the first PTS of the
# second lies 21 frames (0.7007 s) after the first's.
ff -f lavfi -i "$(src 352x240 30000/1001)" -frames:v 18 -c:v mpeg2video -b:v 200k -qmin 16 -g 18 \
  -bf 3 -sc_threshold 1000000000 -aspect 4:3 -f mpeg2video opengop-1.tmp
ff -f lavfi -i "$(src 352x240 30000/1001)" -ss 0.6 -frames:v 35 -c:v mpeg2video -b:v 200k -qmin 16 \
  -g 18 -bf 3 -sc_threshold 1000000000 -aspect 4:3 -f mpeg2video opengop-2.tmp
python3 - opengop-1.tmp opengop-2.tmp opengop.m2v <<'PY'
import sys
first = open(sys.argv[1], 'rb').read()
es = open(sys.argv[2], 'rb').read()
heads = [i for i in range(len(es) - 3) if es[i:i + 4] == b'\x00\x00\x01\xb3']
rest = bytearray(es[heads[1]:])
gop = rest.index(b'\x00\x00\x01\xb8')
rest[gop + 7] |= 0x20  # broken_link
open(sys.argv[3], 'wb').write(first + rest)
PY
rm opengop-1.tmp opengop-2.tmp
ls -l *.m2v *.mpg *.vob
