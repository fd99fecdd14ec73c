// Builds with each kind of audio, read back by ffprobe and ffmpeg: the title
// VOB carries the audio stream with its codec, rate and channels, it decodes,
// and what ffmpeg takes out of it is the start of the input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/AudioPacketizer.h"
#include "audio/WavFile.h"
#include "controller/BuildController.h"
#include "platform/ByteWriter.h"
#include "support/OneTitle.h"
#include "support/TestSupport.h"
#include "video/PackFormats.h"

namespace plovdek::test {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kPack = 2048;
constexpr uint32_t kStartPts = 8003;

std::string Output(const std::string& command) {
  std::string out;
  RunCommand(command, &out);
  return out;
}

double Duration(const std::string& path, const char* stream) {
  const std::string out = Output("ffprobe -v error -select_streams " + std::string(stream) +
                                 " -show_entries stream=duration -of csv=p=0 " + ShellQuote(path));
  return std::stod(out);
}

bool IsAudioPack(const uint8_t* p) {
  return p[14] == 0 && p[15] == 0 && p[16] == 1 && (p[17] == 0xC0 || p[17] == 0xBD);
}

uint64_t Pts(const uint8_t* p) {
  return vob::ReadTimeStamp(std::span<const uint8_t>(p, kPack), 23);
}

struct KindCase {
  const char* fixture;
  uint8_t kind;
  const char* probe;       // codec, rate, channels as ffprobe gives them
  const char* copyFormat;  // ffmpeg muxer for the copied stream; null for linear PCM
  const char* reference;   // the bytes the copied stream starts like
  size_t referenceStart;   // where the samples or frames begin in it
  const char* pcmFormat;   // raw sample format of the reference, linear PCM only
  double frameSeconds;
  size_t frameBytes;  // 0 where frames vary or for linear PCM
};

class AudioClients : public ::testing::TestWithParam<KindCase> {};

TEST_P(AudioClients, FfmpegReadsTheAudioOfTheTitle) {
  if (!HaveProgram("ffprobe") || !HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const KindCase& c = GetParam();
  TempDir out;
  RecordingHost rec;
  {
    CBuildController build(rec.host());
    test::OneTitle(build).videoPath = DataPath("ntsc.m2v");
    test::SetAudio(build, DataPath(c.fixture));
    build.outputFolder = out.path();
    build.RunBuild(3);
  }
  EXPECT_TRUE(test::BesidesShortAudio(rec.LiteralTexts()).empty());
  for (int id : rec.Ids()) EXPECT_NE(id, 129);
  const std::string vob = out / "VIDEO_TS/VTS_01_1.VOB";
  ASSERT_TRUE(Exists(vob));
  EXPECT_FALSE(Exists(out / "avli.tmp"));
  EXPECT_FALSE(Exists(out / "atemp.mpg"));

  EXPECT_EQ(Output("ffprobe -v error -select_streams a:0 -show_entries "
                   "stream=codec_name,sample_rate,channels -of csv=p=0 " +
                   ShellQuote(vob)),
            std::string(c.probe) + "\n");

  // What ffmpeg takes out of the title: the copied stream, or for linear PCM
  // the decoded samples in the reference's byte order.
  const std::string taken = out / "taken.raw";
  const std::string extract =
      c.copyFormat ? std::string("-c copy -f ") + c.copyFormat : std::string("-f ") + c.pcmFormat;
  ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(vob) + " -map 0:a " + extract +
                       " " + ShellQuote(taken)),
            0);
  const Bytes got = ReadAll(taken);
  const Bytes reference = ReadAll(DataPath(c.reference));
  const Bytes expected(reference.begin() + static_cast<long>(c.referenceStart), reference.end());
  ASSERT_GT(got.size(), expected.size() / 2);
  ASSERT_LE(got.size(), expected.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin())) << "not a prefix of the input";

  // Decoding: no error; the title's audio ends with a whole frame.
  const std::string errors =
      Output("ffmpeg -nostdin -v error -i " + ShellQuote(vob) + " -map 0 -f null - 2>&1");
  EXPECT_EQ(errors, "");
  if (c.frameBytes) {
    EXPECT_EQ(got.size() % c.frameBytes, 0u);
  }

  // The audio packs of the title are the first packs of the intermediate
  // file, unchanged but for their clock references and, in the last, what
  // follows its last whole frame; those left out start after the video.
  TempDir work;
  CAudioPacketizer packetizer;
  packetizer.workFolder = work.path();
  packetizer.startPts = kStartPts;
  packetizer.stream.kind = static_cast<AudioKind>(c.kind);
  packetizer.PacketizeAudio(DataPath(c.fixture));
  const Bytes avli = ReadAll(work / "avli.tmp");
  const Bytes title = ReadAll(vob);
  std::vector<const uint8_t*> inTitle;
  uint64_t videoEnd = 0;
  for (size_t at = 0; at + kPack <= title.size(); at += kPack) {
    const uint8_t* p = title.data() + at;
    if (p[17] == 0xBB) videoEnd = vob::ReadNavigationPack({p, kPack}).vobuEndPtm;
    if (IsAudioPack(p)) inTitle.push_back(p);
  }
  ASSERT_GT(inTitle.size(), 0u);
  ASSERT_LE(inTitle.size() * kPack, avli.size());
  for (size_t k = 0; k < inTitle.size(); ++k) {
    const uint8_t* p = inTitle[k];
    const uint8_t* q = avli.data() + k * kPack;
    // The last keeps its packet start and PTS at least; one that holds only
    // the end of the last frame has no PTS (PTS_DTS_flags 0).
    const bool whole = k + 1 < inTitle.size();
    const bool noPts = !whole && p[21] == 0;
    EXPECT_TRUE(std::equal(p, p + 4, q) && std::equal(p + 10, p + (whole ? kPack : 18), q + 10) &&
                (noPts || std::equal(p + 23, p + 28, q + 23)))
        << "audio pack " << k;
  }
  const size_t packs = avli.size() / kPack;
  if (inTitle.size() < packs) {
    EXPECT_GE(Pts(avli.data() + inTitle.size() * kPack), videoEnd);
  }

  // Durations agree within what was left out and one frame.
  const double inputSeconds = Duration(DataPath(c.fixture), "a:0");
  const double audioSeconds = Duration(vob, "a:0");
  const double videoSeconds = Duration(vob, "v:0");
  EXPECT_LE(std::fabs(audioSeconds - videoSeconds),
            (inputSeconds - audioSeconds) + c.frameSeconds + 1e-3);
}

// A WAV file shorter than the video: every complete pack reaches the title,
// the incomplete last one (its header and 100 sample bytes) does not, and
// the decoded samples are exactly those of the complete packs.
TEST(AudioClientsWav, LastSamplesReachTheTitleInAShorterPacket) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  constexpr size_t kCompletePacks = 100;
  // Two frames of 320 bytes after the full packs, and 60 bytes of a third.
  const size_t dataBytes = kCompletePacks * 1920 + 700;
  Bytes wav = StereoWav(dataBytes);
  ByteWriter w(wav);
  for (size_t i = 0; i < dataBytes / 2; ++i)
    w.Le16(44 + 2 * i, static_cast<uint16_t>(std::lround(8000 * std::sin(i * 0.01))));
  TempDir out;
  WriteAll(out / "in.wav", wav);
  RecordingHost rec;
  {
    CBuildController build(rec.host());
    test::OneTitle(build).videoPath = DataPath("ntsc.m2v");
    test::SetAudio(build, out / "in.wav");
    build.outputFolder = out.path();
    build.RunBuild(3);
  }
  const std::string vob = out / "VIDEO_TS/VTS_01_1.VOB";
  const Bytes title = ReadAll(vob);
  size_t audioPacks = 0;
  for (size_t at = 0; at + kPack <= title.size(); at += kPack)
    audioPacks += IsAudioPack(title.data() + at);
  EXPECT_EQ(audioPacks, kCompletePacks + 1);
  EXPECT_EQ(Output("ffmpeg -nostdin -v error -i " + ShellQuote(vob) + " -map 0 -f null - 2>&1"),
            "");
  const std::string taken = out / "taken.raw";
  ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(vob) + " -map 0:a -f s16le " +
                       ShellQuote(taken)),
            0);
  EXPECT_EQ(ReadAll(taken), Bytes(wav.begin() + 44, wav.end() - 60));
}

// AIFF-C of little-endian samples ('sowt'): what ffmpeg decodes from the
// title is the samples of the WAV fixture the AIFF-C file was made from.
TEST(AudioClientsAifc, LittleEndianSamplesDecodeAsTheWavOfTheSameTones) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  TempDir out;
  RecordingHost rec;
  {
    CBuildController build(rec.host());
    test::OneTitle(build).videoPath = DataPath("ntsc.m2v");
    test::SetAudio(build, DataPath("pcm-48k-stereo.aifc"));
    build.outputFolder = out.path();
    build.RunBuild(3);
  }
  EXPECT_TRUE(test::BesidesShortAudio(rec.LiteralTexts()).empty());
  for (int id : rec.Ids()) EXPECT_NE(id, PLOVDEK_MESSAGE_SAMPLE_RATE);
  const std::string vob = out / "VIDEO_TS/VTS_01_1.VOB";
  EXPECT_EQ(Output("ffprobe -v error -select_streams a:0 -show_entries "
                   "stream=codec_name,sample_rate,channels -of csv=p=0 " +
                   ShellQuote(vob)),
            "pcm_dvd,48000,2\n");
  const std::string taken = out / "taken.raw";
  ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(vob) + " -map 0:a -f s16le " +
                       ShellQuote(taken)),
            0);
  // 0.1 s of samples: ten packs, all in the title.
  const Bytes wav = ReadAll(DataPath("pcm-48k-stereo.wav"));
  EXPECT_TRUE(ReadAll(taken) == Bytes(wav.begin() + 44, wav.begin() + 44 + 19200));
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, AudioClients,
    ::testing::Values(KindCase{"mp2-48k-stereo.mp2", 2, "mp2,48000,2", "mp2", "mp2-48k-stereo.mp2",
                               0, nullptr, 0.024, 576},
                      KindCase{"ac3-48k-stereo.ac3", 3, "ac3,48000,2", "ac3", "ac3-48k-stereo.ac3",
                               0, nullptr, 0.032, 1792},
                      KindCase{"ac3-48k-51.ac3", 3, "ac3,48000,6", "ac3", "ac3-48k-51.ac3", 0,
                               nullptr, 0.032, 1792},
                      KindCase{"ac3-wrapped.ac3", 3, "ac3,48000,2", "ac3", "ac3-48k-stereo.ac3", 0,
                               nullptr, 0.032, 1792},
                      KindCase{"pcm-48k-stereo.wav", 10, "pcm_dvd,48000,2", nullptr,
                               "pcm-48k-stereo.wav", 44, "s16le", 0.01, 0},
                      KindCase{"pcm-48k-stereo.aiff", 11, "pcm_dvd,48000,2", nullptr,
                               "pcm-48k-stereo.aiff", 54, "s16be", 0.01, 0}),
    [](const ::testing::TestParamInfo<KindCase>& info) {
      std::string name = info.param.fixture;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
}  // namespace plovdek::test
