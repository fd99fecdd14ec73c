// The end of the title's audio: the frames that start before the video
// ends, each whole, however the packs fall and however early the audio goes
// ahead of the video; read back with the verifier's frame reader.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/AudioPacketizer.h"
#include "check/AudioFrameReader.h"
#include "platform/ByteWriter.h"
#include "support/TestSupport.h"
#include "video/TitleVobTestSupport.h"
#include "video/VideoMuxer.h"

namespace plovdek::test {
namespace {

constexpr uint64_t kVideoStart = 8003;  // the muxer's first PTS
constexpr uint64_t kFrame = 3003;

struct AudioCase {
  const char* name;
  AudioKind kind;
  AudioFormat format;
  const char* fixture;
  size_t frameBytes;  // of the fixture
  uint64_t frameTicks;
  size_t privateHeader;  // bytes before the frames in a packet's data
  size_t sourceOffset;   // where the frames begin in the fixture
};

const AudioCase kAc3{"AC-3", kAudioAc3, AudioFormat::kAc3, "ac3-48k-stereo.ac3", 1792, 2880, 4, 0};
const AudioCase kMpeg{
    "MPEG audio", kAudioMpeg, AudioFormat::kMpeg, "mp2-48k-stereo.mp2", 576, 2160, 0, 0};
const AudioCase kLpcm{
    "linear PCM", kAudioWav, AudioFormat::kLpcm, "pcm-48k-stereo.wav", 320, 150, 7, 44};

// What the title's audio packs carry, in title order.
struct TitleAudio {
  Bytes frames;  // the packets' data behind their private headers
  size_t packs = 0;
  std::vector<uint64_t> lastPts;  // of the packs whose packet has a PTS
  size_t packsWithoutPts = 0;
  size_t losses = 0;  // the verifier's reader: frames cut short or bytes of no frame
  uint64_t wholeFrames = 0;
  uint64_t openFrameBytes = 0;
};

TitleAudio ReadTitleAudio(const Bytes& vob, const AudioCase& a) {
  TitleAudio t;
  CAudioFrameReader reader(a.format);
  std::vector<AudioFrame> frames;
  std::vector<uint64_t> starts;
  for (size_t at = 0; at + vob::kPackSize <= vob.size(); at += vob::kPackSize) {
    const std::span<const uint8_t> p(vob.data() + at, vob::kPackSize);
    const uint8_t code = vob::PacketStreamCode(p);
    if (code != vob::kPrivateStream1Code && code != vob::kMpegAudioStreamCode) continue;
    ++t.packs;
    const size_t data = 23 + p[22];
    const size_t end = std::min<size_t>(vob::kPackSize, 20 + (p[18] << 8 | p[19]));
    if (a.format == AudioFormat::kLpcm) reader.SetLpcmFormat(p[data + 5]);
    if ((p[21] & 0xC0) == 0x80)
      t.lastPts.push_back(vob::ReadTimeStamp(p, 23));
    else
      ++t.packsWithoutPts;
    const auto payload = p.subspan(data + a.privateHeader, end - data - a.privateHeader);
    t.frames.insert(t.frames.end(), payload.begin(), payload.end());
    t.losses += reader.Feed(payload, frames, starts);
  }
  t.wholeFrames = frames.size();
  t.openFrameBytes = reader.OpenFrameBytes();
  return t;
}

class TitleAudioEnd : public ::testing::Test {
 protected:
  // The first `frames` frames of the fixture as the audio file, packed into
  // the work folder with its first frame at startPts.
  void PackAudio(const AudioCase& a, size_t frames, uint64_t startPts) {
    const Bytes fixture = ReadAll(DataPath(a.fixture));
    const size_t bytes = a.sourceOffset + frames * a.frameBytes;
    ASSERT_LE(bytes, fixture.size());
    Bytes input(fixture.begin(), fixture.begin() + static_cast<long>(bytes));
    if (a.kind == kAudioWav) {  // the RIFF and data chunk sizes of the shorter file
      ByteWriter w(input);
      w.Le32(4, static_cast<uint32_t>(bytes - 8));
      w.Le32(40, static_cast<uint32_t>(bytes - 44));
    }
    WriteAll(dir / "input", input);
    CAudioPacketizer packetizer;
    packetizer.host = &recorder.host();
    packetizer.workFolder = dir.path();
    packetizer.startPts = static_cast<uint32_t>(startPts);
    packetizer.stream.kind = a.kind;
    packetizer.PacketizeAudio(dir / "input");
    source.assign(input.begin() + static_cast<long>(a.sourceOffset), input.end());
  }

  // A title of `pictures` pictures in GOPs of `gop`, each a sequence and a VOBU.
  Bytes Mux(size_t pictures, size_t gop) {
    Bytes stream;
    for (size_t done = 0; done < pictures; done += gop)
      Append(stream, MakeSequence(Pictures(std::min(gop, pictures - done)), 3000));
    WriteAll(dir / "video.m2v", stream);
    CVideoMuxer muxer;
    muxer.host = &recorder.host();
    muxer.workFolder = dir.path();
    muxer.checkSyntax = false;  // the made streams hold no GOP headers or slices
    const std::string vob = dir / "VTS_01_1.VOB";
    muxer.MultiplexTitle(dir / "video.m2v", vob);
    muxer.ReleaseAudio();
    muxer.FinishNavigation(vob);
    return ReadAll(vob);
  }

  TempDir dir;
  RecordingHost recorder;
  Bytes source;  // the frames of the audio file
};

// Each case: the frames kept are those that start before the video's end,
// whole, the first of the audio file's frames, however the end falls among
// the packs. GOPs of 2 pictures (67 ms) let the audio, 300 ms ahead, go
// before the last GOP is read.
TEST_F(TitleAudioEnd, FramesThatStartBeforeTheVideoEndsAreKeptWhole) {
  struct Case {
    const char* name;
    const AudioCase& audio;
    size_t frames;  // in the audio file
    uint64_t startPts;
    size_t pictures;
    size_t gop;
    size_t kept;
  };
  const Case cases[] = {
      // 9 frames of 1792 bytes: packs of 2013 and 2016 bytes leave 3 bytes
      // for the last; the last frame starts 24 ms before the video ends.
      {"AC-3 frame ending in a pack of 3 bytes", kAc3, 9, 8003, 8, 2, 9},
      {"AC-3 whose last frame starts after the video", kAc3, 9, 8003, 7, 2, 8},
      {"AC-3 frame starting as the video ends", kAc3, 9, 11621, 6, 2, 5},
      {"AC-3 running on past a longer video", kAc3, 40, 8003, 12, 6, 13},
      {"AC-3 shorter than the video", kAc3, 5, 8003, 30, 15, 5},
      {"MPEG audio, frames ending in the next pack", kMpeg, 40, 8003, 12, 2, 17},
      {"MPEG audio shorter than the video", kMpeg, 10, 8003, 30, 15, 10},
      {"MPEG audio whose last frame runs past the video", kMpeg, 17, 8003, 12, 6, 17},
      {"linear PCM", kLpcm, 600, 8003, 12, 6, 241},
      {"linear PCM whose last frame runs past the video", kLpcm, 241, 8003, 12, 6, 241},
      {"AC-3 whose last frame runs past a video of 15-picture GOPs", kAc3, 32, 8003, 30, 15, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackAudio(c.audio, c.frames, c.startPts);
    const uint64_t videoEnd = kVideoStart + c.pictures * kFrame;
    const TitleAudio t = ReadTitleAudio(Mux(c.pictures, c.gop), c.audio);
    // By the rule, from the audio's own times.
    size_t starting = 0;
    while (starting < c.frames && c.startPts + starting * c.audio.frameTicks < videoEnd) ++starting;
    ASSERT_EQ(starting, c.kept);
    Bytes expected(source.begin(), source.begin() + static_cast<long>(c.kept * c.audio.frameBytes));
    if (c.audio.format == AudioFormat::kLpcm)  // big-endian samples
      for (size_t i = 0; i + 1 < expected.size(); i += 2) std::swap(expected[i], expected[i + 1]);
    EXPECT_EQ(t.frames, expected);
    EXPECT_EQ(t.losses, 0u);
    EXPECT_EQ(t.openFrameBytes, 0u);
    EXPECT_EQ(t.wholeFrames, c.kept);
    // Every time stamp is that of a frame before the end.
    ASSERT_FALSE(t.lastPts.empty());
    EXPECT_LT(t.lastPts.back(), videoEnd);
  }
}

// A pack that holds only the end of the last frame goes without a PTS; a
// sync word and header in the data of a frame left out cut nothing.
TEST_F(TitleAudioEnd, TheLastFramesEndGoesWithoutATimeStampAndFalseSyncsCutNothing) {
  PackAudio(kAc3, 9, 8003);
  // The last pack of the file holds the last 3 bytes of frame 8.
  const TitleAudio whole = ReadTitleAudio(Mux(8, 2), kAc3);
  EXPECT_EQ(whole.packs, 9u);
  EXPECT_EQ(whole.packsWithoutPts, 1u);
  EXPECT_EQ(whole.wholeFrames, 9u);

  // Frame 8 starts 227 bytes into the data of pack 7 and is left out by a
  // video of 7 pictures; a header planted inside it must not be taken for
  // a frame that pack 7 ends with.
  PackAudio(kAc3, 9, 8003);
  Bytes file = ReadAll(dir / "avli.tmp");
  const size_t pack7 = 7 * vob::kPackSize + 32;  // its frames' data
  ASSERT_EQ(file[pack7 + 227], 0x0B);
  ASSERT_EQ(file[pack7 + 228], 0x77);
  const Bytes planted = {0x0B, 0x77, 0x00, 0x00, 0x1C, 0x40};
  std::copy(planted.begin(), planted.end(), file.begin() + static_cast<long>(pack7 + 1000));
  WriteAll(dir / "avli.tmp", file);
  const TitleAudio t = ReadTitleAudio(Mux(7, 2), kAc3);
  EXPECT_EQ(t.frames, Bytes(source.begin(), source.begin() + 8 * 1792));
  EXPECT_EQ(t.losses, 0u);
  EXPECT_EQ(t.openFrameBytes, 0u);
  // Pack 7, whose PTS was that of frame 8, holds only the end of frame 7.
  EXPECT_EQ(t.packs, 8u);
  EXPECT_EQ(t.packsWithoutPts, 1u);
}

// An audio file that ends inside a frame: the frame is left out.
TEST_F(TitleAudioEnd, AFrameTheAudioFileEndsInsideIsLeftOut) {
  const Bytes fixture = ReadAll(DataPath(kAc3.fixture));
  for (size_t cut : {size_t{1}, size_t{5}, size_t{900}, size_t{1791}}) {
    SCOPED_TRACE(cut);
    WriteAll(dir / "input",
             Bytes(fixture.begin(), fixture.begin() + 6 * 1792 - static_cast<long>(cut)));
    CAudioPacketizer packetizer;
    packetizer.workFolder = dir.path();
    packetizer.startPts = 8003;
    packetizer.stream.kind = kAudioAc3;
    packetizer.PacketizeAudio(dir / "input");
    const TitleAudio t = ReadTitleAudio(Mux(30, 15), kAc3);
    EXPECT_EQ(t.frames, Bytes(fixture.begin(), fixture.begin() + 5 * 1792));
    EXPECT_EQ(t.openFrameBytes, 0u);
  }
}

}  // namespace
}  // namespace plovdek::test
