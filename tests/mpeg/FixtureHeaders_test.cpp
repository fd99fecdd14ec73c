// The frame and picture header readers against what the readers they
// replaced said about every file of tests/data. The tables below were
// recorded from those readers before they were removed: the analysis' AC-3
// and MPEG audio frame readers and its first-sync search, the verifier's
// frame parser, and the header fields the analysis, the verifier and the
// multiplexer read from the video. Where the readers had disagreed with one
// another, the one rule set decides, and the tables say so:
// - The verifier took MPEG audio behind an 11-bit sync (the "MPEG 2.5"
//   extension) and AC-3 of any bsid; the readers refuse both. `dropped`
//   counts those headers: they read as usable with the 12th sync bit set, or
//   are refused for their bsid alone.
// - A header cut off by the end of the bytes was "no sync word" to the
//   analysis; it is now a header that is cut off. Both are left out here.
// - The video readers read a header once all its fields are there: a picture
//   header needs 8 bytes (the verifier and the multiplexer read 6), a
//   sequence extension 10 (the analysis read 6, the verifier 9), a sequence
//   header 12 (the analysis read 8). No header of a fixture ends that close
//   to the end of its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mpeg/AudioFrameHeader.h"
#include "mpeg/ProgramStream.h"
#include "mpeg/VideoHeaders.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using Bytes = std::vector<uint8_t>;

// What the analysis' sync search found in the first 2048 bytes: kind 2 MPEG
// audio, 3 AC-3, 0 none.
struct FirstSync {
  unsigned kind;
  size_t at;
  uint32_t sampleRate;
  unsigned channels;
};

// One coding's headers in one file.
struct CodingRecord {
  // The analysis: offsets that begin with the sync word, the usable headers
  // among them, and a digest of offset, length, fixed fields and problem of
  // each.
  size_t syncs, usable;
  uint64_t digest;
  // The verifier, at each offset with its 10 header bytes behind: the frames
  // taken, a digest of offset, length, samples and rate of each, and the
  // frames it took that the rule set refuses.
  size_t frames;
  uint64_t frameDigest;
  size_t dropped;
  // AC-3 and MPEG audio streams: the frames found stepping from byte 0 by
  // each frame's length, one byte on where no usable header is:
  // "+skipped:length/samples/rate/channels", with AC-3's bsid, and equal
  // frames in a row as a count.
  const char* walk;
};

struct AudioRecord {
  const char* file;  // "#audio": the audio packets' payload of a program stream
  FirstSync first;
  CodingRecord mpeg, ac3;
};

// What the old readers said.
const AudioRecord kAudioRecords[] = {
    {"ac3-48k-51.ac3",
     {3, 0, 48000, 6},
     {22, 7, 0xf79ae45d18224175, 7, 0x8763ffe7ea5bf906, 6,
      "+5683:208/384/22050Hz/2ch +16065:433/1152/16000Hz/1ch +15816:144/384/32000Hz/2ch "
      "+12134:208/384/22050Hz/2ch +16065:433/1152/16000Hz/1ch +15816:144/384/32000Hz/2ch "
      "+12134:208/384/22050Hz/2ch +17405"},
     {64, 63, 0xaa00f7e66c71d332, 63, 0xb24c562a7cba74b8, 0, "63x1792/1536/48000Hz/6ch/bsid8"}},
    {"ac3-48k-stereo.ac3",
     {3, 0, 48000, 2},
     {9, 0, 0xec4f5d07b0712665, 0, 0xcbf29ce484222325, 5, ""},
     {63, 63, 0x6b007ed301258821, 63, 0xb24c562a7cba74b8, 0, "63x1792/1536/48000Hz/2ch/bsid8"}},
    {"ac3-wrapped.ac3",
     {3, 16, 48000, 2},
     {9, 0, 0x7caff96cf1b4c7f9, 0, 0xcbf29ce484222325, 5, ""},
     {63, 63, 0x7652edaa8b31af21, 63, 0x3514b0a4b24226c8, 0, "63x+16:1792/1536/48000Hz/2ch/bsid8"}},
    {"bigfirst.m2v",
     {2, 8, 44100, 2},
     {497, 212, 0xdfa79153984c0b64, 212, 0xf7265fcf55225ce3, 50, ""},
     {3, 0, 0x510f2c15368a8530, 0, 0xcbf29ce484222325, 1, ""}},
    // Made after the old readers were gone: what the readers of today say.
    {"busystart.m2v",
     {2, 36, 44100, 2},
     {5095, 1785, 0x4d673324d1aa8a52, 1785, 0xa6e635206f9c3b58, 342, ""},
     {14, 3, 0xfd6c79bfeec32024, 3, 0x2a21052f746b38bf, 5, ""}},
    {"everyother.m2v",
     {2, 8, 44100, 2},
     {234, 142, 0x20e23461790f9302, 142, 0xd3356bb7fdd7a901, 19, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"film.m2v",
     {2, 8, 44100, 2},
     {209, 106, 0x307f2e5566eac80d, 106, 0xa26b2c07c6338090, 27, ""},
     {1, 0, 0x9bcd792c3aaf6e83, 0, 0xcbf29ce484222325, 1, ""}},
    {"float-48k-stereo.wav",
     {2, 1609, 0, 1},
     {16, 0, 0x96de9cff3dacee84, 0, 0xcbf29ce484222325, 0, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"longgop.m2v",
     {2, 8, 44100, 2},
     {445, 225, 0x20d26750b36e4abd, 225, 0x00ee7746901f7137, 74, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"lowrate.m2v",
     {2, 36, 44100, 2},
     {208, 111, 0xa9cb0cb6b71427c6, 111, 0xb28386f767f3e781, 34, ""},
     {1, 0, 0x516fb875f4804aa5, 0, 0xcbf29ce484222325, 1, ""}},
    {"mp2-24k-mono.mp2",
     {2, 0, 24000, 1},
     {5, 5, 0x0f714e7217bc033a, 5, 0x70d375726af707a8, 0, "5x384/1152/24000Hz/1ch"},
     {1, 0, 0xacd48857250779d2, 0, 0xcbf29ce484222325, 0, ""}},
    {"mp2-48k-stereo.mp2",
     {2, 0, 48000, 2},
     {89, 84, 0x50b85deb462acc49, 84, 0xc7bfe41d32f885d8, 0, "84x576/1152/48000Hz/2ch"},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"mp2-in.wav",
     {2, 80, 48000, 2},
     {10, 5, 0x5eb8ce670c4380a4, 5, 0x10661d9ce637586c, 0, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"ntsc.m2v",
     {2, 36, 44100, 2},
     {421, 198, 0xd28cd5712753fc15, 198, 0xae90a093f0f52683, 95, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"opengop.m2v",
     {2, 8, 44100, 2},
     {93, 59, 0xfb2b7cdbf8be98a5, 59, 0x90982601a492cfb8, 6, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"pal.m2v",
     {2, 36, 44100, 2},
     {388, 190, 0xc6df57df48c0b6da, 190, 0x1fb488447da2758e, 75, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"pcm-44k-stereo.aiff",
     {0, 0, 0, 0},
     {6, 4, 0xe2bb40e30d24e9ef, 4, 0x87ca06f5da68a3fd, 0, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"pcm-44k-stereo.wav",
     {2, 1374, 0, 2},
     {12, 8, 0x980393e4fcffaa03, 8, 0x87e20ad08fd652d7, 0, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"pcm-48k-mono.wav",
     {2, 267, 0, 2},
     {14, 2, 0xc6f1b1c26e236b22, 2, 0xe54decd87edd8bc0, 2, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"pcm-48k-stereo.aifc",
     {2, 1164, 44100, 1},
     {18, 14, 0x38192d0847e28eb1, 14, 0xa8206437e697f7bb, 0, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"pcm-48k-stereo.aiff",
     {0, 0, 0, 0},
     {80, 80, 0xa2b8c457dace87af, 80, 0xeb17feb485f977d1, 40, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"pcm-48k-stereo.wav",
     {2, 1136, 44100, 1},
     {360, 280, 0x795e3b9e80b3e13d, 280, 0x47d2bf4ec9bd5956, 0, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"pcm24-48k-stereo.aiff",
     {0, 0, 0, 0},
     {2, 2, 0x196c0577dd26c3a7, 2, 0xc1cfaf6ff33427c3, 0, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"pcm8-48k-stereo.wav",
     {0, 0, 0, 0},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"program.mpg",
     {2, 51, 44100, 2},
     {356, 181, 0x68eaf8b87beb07fe, 181, 0x4e016303149c7c34, 33, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"ps-ac3.mpg",
     {3, 51, 48000, 2},
     {355, 1, 0x0c3a6f930f72fd74, 1, 0x0e9e4d9d8dad314c, 1, ""},
     {10, 10, 0x39c6a88df6c15cc9, 10, 0x216d4246ba0df5df, 0, ""}},
    {"ps-ac3.mpg#audio",
     {3, 0, 48000, 2},
     {2, 1, 0xfa17ae946c73f9a5, 1, 0x5b935ca51cf1c7c8, 1, "+6103:168/1152/48000Hz/2ch +1409"},
     {10, 10, 0xea8fd561fab131ff, 10, 0xa4a4f659425f5665, 0, "10x768/1536/48000Hz/2ch/bsid8"}},
    {"ps-lpcm.mpg",
     {2, 46, 0, 2},
     {2109, 55, 0x794e516f731585ff, 55, 0x3eb41cafc3485bb2, 0, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"ps-mp2.mpg",
     {2, 46, 0, 1},
     {1315, 29, 0x6c4ba67c94a787ee, 29, 0x47611e1a0a6c4493, 11, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"ps-mp2.mpg#audio",
     {2, 0, 48000, 2},
     {159, 28, 0x16c4fb1da95deef9, 28, 0x61ceda766fa72286, 11, "13x1152/1152/48000Hz/2ch"},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"pulldown.m2v",
     {2, 48, 44100, 2},
     {137, 53, 0x9dac6a68935fb28a, 53, 0xbef53b536205b046, 12, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"video.vob",
     {0, 0, 0, 0},
     {1583, 182, 0x9e6d3d1e4b2ec79b, 182, 0xdd7133e65a50d01b, 33, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
    {"yuv422.m2v",
     {2, 8, 44100, 2},
     {316, 149, 0x45f847fed7f178d7, 149, 0x50f55b2fa4a48cdf, 42, ""},
     {0, 0, 0xcbf29ce484222325, 0, 0xcbf29ce484222325, 0, ""}},
};

// Each start code's header: "S" sequence header (size, aspect, frame rate
// code), "X" sequence extension (progressive or interlaced, chroma format),
// "G" GOP time code, picture type and temporal reference, the picture coding
// extension's structure, top_field_first, repeat_first_field and
// progressive_frame behind ':'.
struct VideoRecord {
  const char* file;
  const char* headers;
};

const VideoRecord kVideoRecords[] = {
    {"ac3-wrapped.ac3", "?0"},
    {"bigfirst.m2v",
     "S720x480a3f4 Xpc1 G0:0:0.0 I0:3p P3:3p B1:3p B2:3p P5:3p B4:3p S720x480a3f4 Xpc1 "
     "G0:0:0.0 I0:3p P3:3p B1:3p B2:3p P5:3p B4:3p"},
    // Made after the old readers were gone: what the reader of today says.
    {"busystart.m2v",
     "S720x480a2f4 Xpc1 G0:0:0.0 I0:3p P3:3p B1:3p B2:3p P6:3p B4:3p B5:3p P9:3p B7:3p B8:3p "
     "P12:3p B10:3p B11:3p S720x480a2f4 Xpc1 G0:0:0.13 I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p "
     "P8:3p B6:3p B7:3p P10:3p B9:3p S720x480a2f4 Xpc1 G0:0:0.0 I0:3p P3:3p B1:3p B2:3p P6:3p "
     "B4:3p B5:3p P9:3p B7:3p B8:3p S720x480a2f4 Xpc1 G0:0:0.10 I2:3p B0:3p B1:3p P5:3p B3:3p "
     "B4:3p P8:3p B6:3p B7:3p P11:3p B9:3p B10:3p S720x480a2f4 Xpc1 G0:0:0.22 I2:3p B0:3p "
     "B1:3p P5:3p B3:3p B4:3p P8:3p B6:3p B7:3p P11:3p B9:3p B10:3p S720x480a2f4 Xpc1 "
     "G0:0:1.4 I1:3p B0:3p"},
    {"everyother.m2v",
     "S352x240a2f4 Xpc1 G0:0:0.0 I0:3p P3:3p B1:3p B2:3p P6:3p B4:3p B5:3p P9:3p B7:3p B8:3p "
     "P12:3p B10:3p B11:3p G0:0:0.13 I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p P8:3p B6:3p B7:3p "
     "P11:3p B9:3p B10:3p P14:3p B12:3p B13:3p S352x240a2f4 Xpc1 G0:0:0.28 I2:3p B0:3p B1:3p "
     "P5:3p B3:3p B4:3p P8:3p B6:3p B7:3p P11:3p B9:3p B10:3p P14:3p B12:3p B13:3p G0:0:1.13 "
     "I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p P8:3p B6:3p B7:3p P11:3p B9:3p B10:3p P14:3p B12:3p "
     "B13:3p S352x240a2f4 Xpc1 G0:0:1.28 I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p P8:3p B6:3p "
     "B7:3p P11:3p B9:3p B10:3p P14:3p B12:3p B13:3p G0:0:2.13 I2:3p B0:3p B1:3p P5:3p B3:3p "
     "B4:3p P8:3p B6:3p B7:3p P11:3p B9:3p B10:3p P14:3p B12:3p B13:3p S352x240a2f4 Xpc1 "
     "G0:0:2.28 I1:3p B0:3p"},
    {"film.m2v",
     "S352x240a2f1 Xpc1 G0:0:0.0 I0:3p P3:3p B1:3p B2:3p P6:3p B4:3p B5:3p P9:3p B7:3p B8:3p "
     "S352x240a2f1 Xpc1 G0:0:0.10 I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p P8:3p B6:3p B7:3p "
     "P11:3p B9:3p B10:3p S352x240a2f1 Xpc1 G0:0:0.22 I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p "
     "P8:3p B6:3p B7:3p P11:3p B9:3p B10:3p S352x240a2f1 Xpc1 G0:0:1.10 I2:3p B0:3p B1:3p "
     "P5:3p B3:3p B4:3p P8:3p B6:3p B7:3p P11:3p B9:3p B10:3p S352x240a2f1 Xpc1 G0:0:1.22 "
     "I1:3p B0:3p"},
    {"longgop.m2v",
     "S720x480a2f4 Xpc1 G0:0:0.0 I0:3p P3:3p B1:3p B2:3p P6:3p B4:3p B5:3p P9:3p B7:3p B8:3p "
     "P12:3p B10:3p B11:3p P15:3p B13:3p B14:3p P18:3p B16:3p B17:3p P21:3p B19:3p B20:3p "
     "S720x480a2f4 Xpc1 G0:0:0.22 I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p P8:3p B6:3p B7:3p "
     "P11:3p B9:3p B10:3p P14:3p B12:3p B13:3p P17:3p B15:3p B16:3p P20:3p B18:3p B19:3p "
     "P23:3p B21:3p B22:3p S720x480a2f4 Xpc1 G0:0:1.16 I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p "
     "P8:3p B6:3p B7:3p P11:3p B9:3p B10:3p P14:3p B12:3p B13:3p P17:3p B15:3p B16:3p P20:3p "
     "B18:3p B19:3p P23:3p B21:3p B22:3p S720x480a2f4 Xpc1 G0:0:2.10 I1:3p B0:3p"},
    {"lowrate.m2v",
     "S352x240a2f4 Xpc1 G0:0:0.0 I0:3p P3:3p B1:3p B2:3p P6:3p B4:3p B5:3p P9:3p B7:3p B8:3p "
     "P12:3p B10:3p B11:3p S352x240a2f4 Xpc1 G0:0:0.13 I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p "
     "P8:3p B6:3p B7:3p P11:3p B9:3p B10:3p P14:3p B12:3p B13:3p S352x240a2f4 Xpc1 G0:0:0.28 "
     "I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p P8:3p B6:3p B7:3p P11:3p B9:3p B10:3p P14:3p B12:3p "
     "B13:3p S352x240a2f4 Xpc1 G0:0:1.13 I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p P8:3p B6:3p "
     "B7:3p P11:3p B9:3p B10:3p P14:3p B12:3p B13:3p S352x240a2f4 Xpc1 G0:0:1.28 I1:3p B0:3p"},
    {"mp2-in.wav", "?64"},
    {"ntsc.m2v",
     "S720x480a2f4 Xpc1 G0:0:0.0 I0:3p P3:3p B1:3p B2:3p P6:3p B4:3p B5:3p P9:3p B7:3p B8:3p "
     "P12:3p B10:3p B11:3p S720x480a2f4 Xpc1 G0:0:0.13 I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p "
     "P8:3p B6:3p B7:3p P11:3p B9:3p B10:3p P14:3p B12:3p B13:3p S720x480a2f4 Xpc1 G0:0:0.28 "
     "I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p P8:3p B6:3p B7:3p P11:3p B9:3p B10:3p P14:3p B12:3p "
     "B13:3p S720x480a2f4 Xpc1 G0:0:1.13 I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p P8:3p B6:3p "
     "B7:3p P11:3p B9:3p B10:3p P14:3p B12:3p B13:3p S720x480a2f4 Xpc1 G0:0:1.28 I1:3p B0:3p"},
    {"opengop.m2v",
     "S352x240a2f4 Xpc1 G0:0:0.0 I0:3p P4:3p B1:3p B2:3p B3:3p P8:3p B5:3p B6:3p B7:3p P12:3p "
     "B9:3p B10:3p B11:3p P16:3p B13:3p B14:3p B15:3p P17:3p S352x240a2f4 Xpc1 G0:0:0.17 I3:3p "
     "B0:3p B1:3p B2:3p P7:3p B4:3p B5:3p B6:3p P11:3p B8:3p B9:3p B10:3p P15:3p B12:3p B13:3p "
     "B14:3p P17:3p B16:3p"},
    {"pal.m2v",
     "S720x576a3f3 Xpc1 G0:0:0.0 I0:3p P3:3p B1:3p B2:3p P6:3p B4:3p B5:3p P9:3p B7:3p B8:3p "
     "S720x576a3f3 Xpc1 G0:0:0.10 I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p P8:3p B6:3p B7:3p "
     "P11:3p B9:3p B10:3p S720x576a3f3 Xpc1 G0:0:0.22 I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p "
     "P8:3p B6:3p B7:3p P11:3p B9:3p B10:3p S720x576a3f3 Xpc1 G0:0:1.9 I2:3p B0:3p B1:3p "
     "P5:3p B3:3p B4:3p P8:3p B6:3p B7:3p P11:3p B9:3p B10:3p S720x576a3f3 Xpc1 G0:0:1.21 "
     "I1:3p B0:3p"},
    {"pcm-44k-stereo.wav", "?8"},
    {"pcm-48k-mono.wav", "?4"},
    {"pcm-48k-stereo.wav", "?8"},
    {"pcm8-48k-stereo.wav", "?8"},
    {"program.mpg",
     "S720x480a2f4 Xpc1 G0:0:0.0 I0:3p P1:3p P2:3p P3:3p P4:3p P5:3p P6:3p P7:3p P8:3p P9:3p "
     "P10:3p P11:3p P12:3p P13:3p P14:3p S720x480a2f4 Xpc1 G0:0:0.15 I0:3p P1:3p P2:3p P3:3p "
     "P4:3p P5:3p P6:3p P7:3p P8:3p P9:3p P10:3p P11:3p P12:3p P13:3p P14:3p"},
    {"pulldown.m2v",
     "S720x480a2f4 Xic1 G0:0:0.0 I0:3trp P1:3p P2:3rp P3:3tp P4:3trp P5:3p P6:3rp P7:3tp "
     "P8:3trp P9:3p P10:3rp P11:3tp S720x480a2f4 Xic1 G0:0:0.12 I0:3trp P1:3p P2:3rp P3:3tp "
     "P4:3trp P5:3p P6:3rp P7:3tp P8:3trp P9:3p P10:3rp P11:3tp S720x480a2f4 Xic1 G0:0:1.0 "
     "I0:3trp P1:3p P2:3rp P3:3tp P4:3trp P5:3p P6:3rp P7:3tp P8:3trp P9:3p P10:3rp P11:3tp "
     "S720x480a2f4 Xic1 G0:0:1.12 I0:3trp P1:3p P2:3rp P3:3tp P4:3trp P5:3p P6:3rp P7:3tp "
     "P8:3trp P9:3p P10:3rp P11:3tp"},
    {"video.vob",
     "S720x480a2f4 Xpc1 G0:0:0.0 I0:3p P1:3p P2:3p P3:3p P4:3p P5:3p P6:3p P7:3p P8:3p P9:3p "
     "P10:3p P11:3p P12:3p P13:3p P14:3p S720x480a2f4 Xpc1 G0:0:0.15 I0:3p P1:3p P2:3p P3:3p "
     "P4:3p P5:3p P6:3p P7:3p P8:3p P9:3p P10:3p P11:3p P12 P13:3p P14:3p"},
    {"yuv422.m2v",
     "S720x480a2f4 Xpc2 G0:0:0.0 I0:3p P3:3p B1:3p B2:3p P6:3p B4:3p B5:3p P9:3p B7:3p B8:3p "
     "P12:3p B10:3p B11:3p S720x480a2f4 Xpc2 G0:0:0.13 I2:3p B0:3p B1:3p P5:3p B3:3p B4:3p "
     "P8:3p B6:3p B7:3p P11:3p B9:3p B10:3p P14:3p B12:3p B13:3p S720x480a2f4 Xpc2 G0:0:0.28 "
     "I1:3p B0:3p"},
};

constexpr uint64_t kDigestStart = 14695981039346656037ull;

uint64_t Digest(uint64_t digest, const std::string& text) {
  for (unsigned char c : text) digest = (digest ^ c) * 1099511628211ull;
  return digest;
}

std::vector<std::string> FixtureFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PLOVDEK_TEST_DATA))
    if (entry.is_regular_file() && entry.path().extension() != ".sh")
      names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The payload of the MPEG audio packets and AC-3 sub-streams of a program
// stream, in order.
Bytes AudioPayload(const Bytes& b) {
  Bytes out;
  auto startCode = [&](size_t i, uint8_t code) {
    return b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == code;
  };
  size_t i = 0;
  while (i + ps::kPackHeaderSize <= b.size()) {
    if (!startCode(i, ps::kPackCode)) {
      ++i;
      continue;
    }
    size_t j = i + ps::kPackHeaderSize + (b[i + ps::kPackStuffingLength] & 7);
    while (j + 6 <= b.size() && b[j] == 0 && b[j + 1] == 0 && b[j + 2] == 1 &&
           b[j + 3] != ps::kPackCode) {
      const uint8_t id = b[j + 3];
      const size_t end = std::min(b.size(), j + 6 + (size_t{b[j + 4]} << 8 | b[j + 5]));
      size_t data = j + 9 + b[j + 8];
      if (id == ps::kPrivateStream1Code)
        data = (b[data] & 0xF8) == ps::kAc3SubStream0 ? data + 4 : end;
      else if ((id & 0xE0) != ps::kMpegAudioStreamCode)
        data = end;
      if (data < end)
        out.insert(out.end(), b.begin() + static_cast<long>(data),
                   b.begin() + static_cast<long>(end));
      j = end;
    }
    i = std::max(j, i + 1);
  }
  return out;
}

FirstSync FirstSyncOf(const Bytes& b) {
  std::array<uint8_t, ps::kPackSize + 8> block{};
  std::copy_n(b.begin(), std::min(b.size(), ps::kPackSize), block.begin());
  for (size_t p = 0; p + 2 < ps::kPackSize; ++p)
    for (AudioFrameCoding coding : {AudioFrameCoding::kMpeg, AudioFrameCoding::kAc3}) {
      const AudioFrameHeader h = ReadAudioFrameHeader(coding, std::span(block).subspan(p));
      if (h.HasSyncWord())
        return {coding == AudioFrameCoding::kAc3 ? 3u : 2u, p, h.sampleRate, h.channels};
    }
  return {0, 0, 0, 0};
}

constexpr size_t kVerifierHeaderBytes = 10;

// Whether the verifier took the header at p that the rule set refuses.
bool Dropped(AudioFrameCoding coding, std::span<const uint8_t> at) {
  if (coding == AudioFrameCoding::kAc3)
    return ReadAc3FrameHeader(at).problem == AudioFrameProblem::kNotAc3;
  // 11 sync bits and the ID bit 0: "MPEG 2.5", refused; with the 12th sync
  // bit set, the header of the lower sampling frequencies the verifier read.
  if (at[0] != 0xFF || (at[1] & 0xF8) != 0xE0) return false;
  std::array<uint8_t, kMpegAudioHeaderBytes> twelveBits{};
  std::copy_n(at.begin(), twelveBits.size(), twelveBits.begin());
  twelveBits[1] |= 0x10;
  return ReadMpegAudioFrameHeader(twelveBits).usable();
}

std::string Walk(AudioFrameCoding coding, std::span<const uint8_t> b) {
  std::string walk, last;
  size_t run = 0, skipped = 0;
  auto flush = [&] {
    if (run > 0)
      walk += (walk.empty() ? "" : " ") + (run > 1 ? std::to_string(run) + "x" : "") + last;
    run = 0;
  };
  for (size_t p = 0; p < b.size();) {
    const AudioFrameHeader h = ReadAudioFrameHeader(coding, b.subspan(p));
    if (!h.usable()) {
      ++skipped;
      ++p;
      continue;
    }
    std::string frame = skipped ? "+" + std::to_string(skipped) + ":" : "";
    frame += std::to_string(h.length) + "/" + std::to_string(h.samples) + "/" +
             std::to_string(h.sampleRate) + "Hz/" + std::to_string(h.channels) + "ch";
    if (coding == AudioFrameCoding::kAc3) frame += "/bsid" + std::to_string(h.bsid);
    skipped = 0;
    if (frame != last) flush();
    last = frame;
    ++run;
    p += h.length;
  }
  flush();
  if (skipped && !walk.empty()) walk += " +" + std::to_string(skipped);
  return walk;
}

CodingRecord Read(AudioFrameCoding coding, std::span<const uint8_t> b) {
  CodingRecord r{0, 0, kDigestStart, 0, kDigestStart, 0, ""};
  for (size_t p = 0; p < b.size(); ++p) {
    const AudioFrameHeader h = ReadAudioFrameHeader(coding, b.subspan(p));
    if (!h.HasSyncWord() || h.problem == AudioFrameProblem::kCut) continue;
    ++r.syncs;
    if (h.usable()) ++r.usable;
    r.digest = Digest(r.digest, std::to_string(p) + ":" + std::to_string(h.length) + ":" +
                                    std::to_string(h.fixedFields) + ":" + h.ProblemText() + ";");
  }
  for (size_t p = 0; p + kVerifierHeaderBytes <= b.size(); ++p) {
    const std::span<const uint8_t> at = b.subspan(p, kVerifierHeaderBytes);
    const AudioFrameHeader h = ReadAudioFrameHeader(coding, at);
    if (Dropped(coding, at)) ++r.dropped;
    if (!h.usable()) continue;
    ++r.frames;
    r.frameDigest = Digest(r.frameDigest, std::to_string(p) + ":" + std::to_string(h.length) + ":" +
                                              std::to_string(h.samples) + ":" +
                                              std::to_string(h.sampleRate) + ";");
  }
  return r;
}

void ExpectSame(const CodingRecord& got, const CodingRecord& old) {
  EXPECT_EQ(got.syncs, old.syncs);
  EXPECT_EQ(got.usable, old.usable);
  EXPECT_EQ(got.digest, old.digest);
  EXPECT_EQ(got.frames, old.frames);
  EXPECT_EQ(got.frameDigest, old.frameDigest);
  EXPECT_EQ(got.dropped, old.dropped);
}

std::string VideoHeaders(std::span<const uint8_t> b) {
  static constexpr char kTypes[] = "?IPBD???";
  std::string out;
  auto add = [&](const std::string& token) { out += (out.empty() ? "" : " ") + token; };
  for (size_t p = 0; p + es::kStartCodeBytes <= b.size(); ++p) {
    if (b[p] != 0 || b[p + 1] != 0 || b[p + 2] != 1) continue;
    const std::span<const uint8_t> at = b.subspan(p);
    const auto s = es::ReadSequenceHeader(at);
    if (s.complete)
      add("S" + std::to_string(s.horizontalSize) + "x" + std::to_string(s.verticalSize) + "a" +
          std::to_string(s.aspectRatioInformation) + "f" + std::to_string(s.frameRateCode));
    const auto x = es::ReadSequenceExtension(at);
    if (x.complete)
      add(std::string("X") + (x.progressiveSequence ? "p" : "i") + "c" +
          std::to_string(x.chromaFormat));
    const auto c = es::ReadPictureCodingExtension(at);
    if (c.complete)
      out += ":" + std::to_string(c.pictureStructure) + (c.topFieldFirst ? "t" : "") +
             (c.repeatFirstField ? "r" : "") + (c.progressiveFrame ? "p" : "");
    const auto g = es::ReadGroupOfPicturesHeader(at);
    if (g.complete)
      add("G" + std::to_string(g.hours) + ":" + std::to_string(g.minutes) + ":" +
          std::to_string(g.seconds) + "." + std::to_string(g.pictures));
    const auto picture = es::ReadPictureHeader(at);
    if (picture.complete)
      add(kTypes[picture.pictureCodingType] + std::to_string(picture.temporalReference));
  }
  return out;
}

TEST(FixtureHeaders, EveryFixtureIsRecorded) {
  std::set<std::string> audio, video;
  for (const AudioRecord& r : kAudioRecords)
    audio.insert(std::string(r.file).substr(0, std::string(r.file).find('#')));
  for (const VideoRecord& r : kVideoRecords) video.insert(r.file);
  for (const std::string& name : FixtureFiles()) {
    EXPECT_TRUE(audio.count(name)) << name << ": record what the readers say of it";
    if (!video.count(name)) {
      EXPECT_EQ(VideoHeaders(test::ReadAll(test::DataPath(name))), "") << name;
    }
  }
}

TEST(FixtureHeaders, AudioFrameReadersSayWhatTheOldReadersSaid) {
  for (const AudioRecord& old : kAudioRecords) {
    const std::string file = old.file;
    SCOPED_TRACE(file);
    const size_t hash = file.find('#');
    Bytes b = test::ReadAll(test::DataPath(file.substr(0, hash)));
    if (hash != std::string::npos) b = AudioPayload(b);
    // The frames of the compressed audio streams are walked.
    const bool walked =
        hash != std::string::npos || file.ends_with(".ac3") || file.ends_with(".mp2");
    const FirstSync first = FirstSyncOf(b);
    EXPECT_EQ(first.kind, old.first.kind);
    EXPECT_EQ(first.at, old.first.at);
    EXPECT_EQ(first.sampleRate, old.first.sampleRate);
    EXPECT_EQ(first.channels, old.first.channels);
    for (AudioFrameCoding coding : {AudioFrameCoding::kMpeg, AudioFrameCoding::kAc3}) {
      const bool ac3 = coding == AudioFrameCoding::kAc3;
      SCOPED_TRACE(ac3 ? "AC-3" : "MPEG audio");
      ExpectSame(Read(coding, b), ac3 ? old.ac3 : old.mpeg);
      if (walked) {
        EXPECT_EQ(Walk(coding, b), (ac3 ? old.ac3 : old.mpeg).walk);
      }
    }
  }
}

TEST(FixtureHeaders, VideoHeaderReadersSayWhatTheOldReadersSaid) {
  for (const VideoRecord& old : kVideoRecords)
    EXPECT_EQ(VideoHeaders(test::ReadAll(test::DataPath(old.file))), old.headers) << old.file;
}

// Every sequence header of the elementary stream fixtures is whole, as
// read from the stream.
TEST(FixtureHeaders, SequenceHeadersOfTheElementaryStreamsAreWhole) {
  for (const VideoRecord& r : kVideoRecords) {
    const std::string file = r.file;
    if (!file.ends_with(".m2v")) continue;
    const Bytes b = test::ReadAll(test::DataPath(file));
    int headers = 0;
    for (size_t p = 0; p + es::kStartCodeBytes <= b.size(); ++p) {
      if (!es::StartCodeAt(b.data() + p, es::kSequenceHeaderCode)) continue;
      ++headers;
      const auto h = es::ReadSequenceHeader(std::span<const uint8_t>(b).subspan(p));
      EXPECT_EQ(es::FaultOf(h), es::SequenceHeaderFault::kNone) << file << " at " << p;
    }
    EXPECT_GT(headers, 0) << file;
  }
}

}  // namespace
}  // namespace plovdek
