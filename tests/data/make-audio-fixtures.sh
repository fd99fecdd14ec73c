#!/usr/bin/env bash
# Makes the small audio streams of tests/data with ffmpeg (and python3 for the
# wrapped AC-3 file). The results are committed, so the tests never need to
# run this script.
set -euo pipefail
cd "$(dirname "$0")"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
# Two channels with different tones, so that swapped channels or bytes show.
tones() { # rate seconds
  echo "aevalsrc=0.5*sin(2*PI*440*t)|0.4*sin(2*PI*660*t):s=$1:d=$2"
}
tones6() { # six channels at 48 kHz for the given seconds
  echo "aevalsrc=0.5*sin(2*PI*220*t)|0.5*sin(2*PI*330*t)|0.5*sin(2*PI*440*t)|0.3*sin(2*PI*60*t)|0.5*sin(2*PI*550*t)|0.5*sin(2*PI*660*t):s=48000:d=$1:c=5.1"
}

# MPEG-1 Layer II, 48 kHz stereo, 192 kbit/s: 576-byte frames, 2 s.
ff -f lavfi -i "$(tones 48000 2)" -c:a mp2 -b:a 192k -f mp2 mp2-48k-stereo.mp2
# MPEG-2 Layer II at 24 kHz (the low-sampling-frequency ID bit), mono.
ff -f lavfi -i "$(tones 24000 0.2)" -ac 1 -c:a mp2 -b:a 64k -f mp2 mp2-24k-mono.mp2
# AC-3 48 kHz, 448 kbit/s (1792-byte frames), stereo and 5.1, 2 s.
ff -f lavfi -i "$(tones 48000 2)" -c:a ac3 -b:a 448k -f ac3 ac3-48k-stereo.ac3
ff -f lavfi -i "$(tones6 2)" -c:a ac3 -b:a 448k -f ac3 ac3-48k-51.ac3
# The stereo AC-3 file with a 16-byte wrapper in front of every frame; every
# wrapper begins with the same four bytes.
python3 - ac3-48k-stereo.ac3 ac3-wrapped.ac3 <<'PY'
import struct, sys
frame = 1792
data = open(sys.argv[1], 'rb').read()
with open(sys.argv[2], 'wb') as out:
    for n in range(0, len(data), frame):
        out.write(b'WRAP' + struct.pack('>I', n // frame) + bytes(8))
        out.write(data[n:n + frame])
PY
# Linear PCM, 16-bit stereo at 48 kHz, 2 s: WAV with the canonical 44-byte
# header, AIFF.
ff -f lavfi -i "$(tones 48000 2)" -c:a pcm_s16le -bitexact pcm-48k-stereo.wav
ff -f lavfi -i "$(tones 48000 2)" -c:a pcm_s16be -bitexact pcm-48k-stereo.aiff
# The odd ones, 0.1 s each: 44.1 kHz, compressed and floating-point WAV,
# mono and 8-bit WAV, 24-bit AIFF, AIFF-C.
ff -f lavfi -i "$(tones 44100 0.1)" -c:a pcm_s16le -bitexact pcm-44k-stereo.wav
ff -f lavfi -i "$(tones 44100 0.1)" -c:a pcm_s16be -bitexact pcm-44k-stereo.aiff
ff -f lavfi -i "$(tones 48000 0.1)" -c:a mp2 -b:a 192k -bitexact -f wav mp2-in.wav
ff -f lavfi -i "$(tones 48000 0.1)" -c:a pcm_f32le -bitexact float-48k-stereo.wav
ff -f lavfi -i "$(tones 48000 0.1)" -ac 1 -c:a pcm_s16le -bitexact pcm-48k-mono.wav
ff -f lavfi -i "$(tones 48000 0.1)" -c:a pcm_u8 -bitexact pcm8-48k-stereo.wav
ff -f lavfi -i "$(tones 48000 0.1)" -c:a pcm_s24be -bitexact pcm24-48k-stereo.aiff
ff -f lavfi -i "$(tones 48000 0.1)" -c:a pcm_s16le -bitexact -f aiff pcm-48k-stereo.aifc
# Program streams whose audio is MPEG audio, AC-3 and linear PCM, 0.3 s.
ff -f lavfi -i "$(tones 48000 0.3)" -c:a mp2 -f vob ps-mp2.mpg
ff -f lavfi -i "$(tones 48000 0.3)" -c:a ac3 -f vob ps-ac3.mpg
ff -f lavfi -i "$(tones 48000 0.3)" -c:a pcm_dvd -f vob ps-lpcm.mpg
ls -l ./*.mp2 ./*.ac3 ./*.wav ./*.aiff ./*.aifc ps-*.mpg
