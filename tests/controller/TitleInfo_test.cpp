// What the build hands a host of what it read of the inputs
// (PlovdekBuildArgs.titleHandler), and how --verbose says it: each field as
// the streams hold it, the audio's length as ffprobe measures it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "TitleReport.h"
#include "plovdek.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using test::DataPath;
using test::RunCommand;
using test::ShellQuote;
using test::TempDir;

struct Received {
  std::string outputFolder;
  int calls = 0;
  bool outputExisted = false;  // when the handler was called
  PlovdekTitleInfo info{};
};

void OnTitle(void* context, const PlovdekTitleInfo* info) {
  auto& r = *static_cast<Received*>(context);
  ++r.calls;
  r.outputExisted = test::Exists(r.outputFolder);
  r.info = *info;
}

// Builds video (and audio, "" for none) into a fresh folder; returns what
// the handler received.
Received Build(const std::string& video, const std::string& audio, uint32_t size) {
  TempDir dir;
  Received r;
  r.outputFolder = dir / "dvd/";
  test::RecordingHost host;
  host.answers.push_back(PLOVDEK_ANSWER_YES);  // without audio
  PlovdekBuildArgs args{};
  args.size = size;
  args.videoPath = video.c_str();
  args.audioPath = audio.c_str();
  args.outputFolder = r.outputFolder.c_str();
  args.buildType = PLOVDEK_BUILD_FILE_SET;
  args.messageHandler = &test::RecordingHost::OnMessage;
  args.messageContext = &host;
  args.titleHandler = OnTitle;
  args.titleContext = &r;
  EXPECT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_BUILT) << video << " " << audio;
  return r;
}

struct Case {
  const char* name;
  const char* video;
  const char* audio;  // "" for none
  uint32_t width, height, aspect, numerator, denominator;
  int32_t scan;
  uint32_t gop, bitRate;
  int32_t audioKind;
  uint32_t sampleRate, channels, bitsPerSample, audioBitRate;
  // As ffprobe measures it; the wrapped AC-3 holds the frames of the plain
  // one (ffprobe counts its wrappers' bytes as stream, 2.034 s).
  double seconds;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class TitleInfo : public testing::TestWithParam<Case> {};

TEST_P(TitleInfo, EveryFieldAsTheStreamsHoldIt) {
  const Case& c = GetParam();
  const std::string audio = *c.audio ? DataPath(c.audio) : std::string();
  const Received r = Build(DataPath(c.video), audio, sizeof(PlovdekBuildArgs));
  EXPECT_EQ(r.calls, 1);
  EXPECT_FALSE(r.outputExisted) << "told after the build began to write";
  const PlovdekTitleInfo& i = r.info;
  EXPECT_EQ(i.size, sizeof(PlovdekTitleInfo));
  EXPECT_EQ(i.width, c.width);
  EXPECT_EQ(i.height, c.height);
  EXPECT_EQ(i.aspectRatioCode, c.aspect);
  EXPECT_EQ(i.frameRateNumerator, c.numerator);
  EXPECT_EQ(i.frameRateDenominator, c.denominator);
  EXPECT_EQ(i.scan, c.scan);
  EXPECT_EQ(i.gopLength, c.gop);
  EXPECT_EQ(i.bitRate, c.bitRate);
  EXPECT_EQ(i.audioKind, c.audioKind);
  EXPECT_EQ(i.audioSampleRate, c.sampleRate);
  EXPECT_EQ(i.audioChannels, c.channels);
  EXPECT_EQ(i.audioBitsPerSample, c.bitsPerSample);
  EXPECT_EQ(i.audioBitRate, c.audioBitRate);
  EXPECT_EQ(std::string(i.audioLanguage), *c.audio ? "en" : "");
  EXPECT_NEAR(i.audioSeconds, c.seconds, 1e-6);
}

constexpr uint32_t kNotStated = 0x3FFFF * 400;

INSTANTIATE_TEST_SUITE_P(
    Fixtures, TitleInfo,
    testing::Values(
        Case{"NtscAc3", "ntsc.m2v", "ac3-48k-stereo.ac3", 720, 480, 2, 30000, 1001,
             PLOVDEK_SCAN_PROGRESSIVE, 15, 4000000, PLOVDEK_AUDIO_AC3, 48000, 2, 0, 448000, 2.016},
        Case{"Ac3Of6Channels", "ntsc.m2v", "ac3-48k-51.ac3", 720, 480, 2, 30000, 1001,
             PLOVDEK_SCAN_PROGRESSIVE, 15, 4000000, PLOVDEK_AUDIO_AC3, 48000, 6, 0, 448000, 2.016},
        Case{"WrappedAc3", "ntsc.m2v", "ac3-wrapped.ac3", 720, 480, 2, 30000, 1001,
             PLOVDEK_SCAN_PROGRESSIVE, 15, 4000000, PLOVDEK_AUDIO_AC3, 48000, 2, 0, 448000, 2.016},
        Case{"PalMpegAudio", "pal.m2v", "mp2-48k-stereo.mp2", 720, 576, 3, 25, 1,
             PLOVDEK_SCAN_PROGRESSIVE, 12, 4000000, PLOVDEK_AUDIO_MPEG, 48000, 2, 0, 192000, 2.016},
        Case{"MpegAudioAt24k", "ntsc.m2v", "mp2-24k-mono.mp2", 720, 480, 2, 30000, 1001,
             PLOVDEK_SCAN_PROGRESSIVE, 15, 4000000, PLOVDEK_AUDIO_MPEG, 24000, 1, 0, 64000, 0.24},
        Case{"Wav", "ntsc.m2v", "pcm-48k-stereo.wav", 720, 480, 2, 30000, 1001,
             PLOVDEK_SCAN_PROGRESSIVE, 15, 4000000, PLOVDEK_AUDIO_WAV, 48000, 2, 16, 1536000, 2},
        Case{"Aiff", "ntsc.m2v", "pcm-48k-stereo.aiff", 720, 480, 2, 30000, 1001,
             PLOVDEK_SCAN_PROGRESSIVE, 15, 4000000, PLOVDEK_AUDIO_AIFF, 48000, 2, 16, 1536000, 2},
        Case{"WavAt44k", "ntsc.m2v", "pcm-44k-stereo.wav", 720, 480, 2, 30000, 1001,
             PLOVDEK_SCAN_PROGRESSIVE, 15, 4000000, PLOVDEK_AUDIO_WAV, 44100, 2, 16, 1411200, 0.1},
        Case{"FilmWithoutAudio", "film.m2v", "", 352, 240, 2, 24000, 1001, PLOVDEK_SCAN_PROGRESSIVE,
             12, kNotStated, PLOVDEK_AUDIO_NONE, 0, 0, 0, 0, 0},
        Case{"PulldownIsProgressiveFrames", "pulldown.m2v", "", 720, 480, 2, 30000, 1001,
             PLOVDEK_SCAN_PROGRESSIVE_FRAMES, 18, 1500000, PLOVDEK_AUDIO_NONE, 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// An interlaced stream, as an encoder of interlaced pictures writes it.
TEST(TitleInfoOf, InterlacedVideo) {
  if (!test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const std::string video = dir / "interlaced.m2v";
  ASSERT_EQ(RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                       "testsrc=size=720x576:rate=25 -frames:v 36 -c:v mpeg2video -flags "
                       "+ildct+ilme -top 1 -g 12 -b:v 6M -maxrate 7M -bufsize 1835k -aspect 16:9 "
                       "-f mpeg2video " +
                       ShellQuote(video) + " 2>&1"),
            0);
  const PlovdekTitleInfo i = Build(video, "", sizeof(PlovdekBuildArgs)).info;
  EXPECT_EQ(i.scan, PLOVDEK_SCAN_INTERLACED);
  EXPECT_EQ(i.bitRate, 7000000u);
  EXPECT_EQ(i.gopLength, 12u);
  EXPECT_EQ(cli::TitleLines(i)[0],
            "video: 720 x 576, 16:9, 25 frames/s, interlaced, GOP of 12 pictures, at most 7 "
            "Mbit/s");
}

// A host built before the handler existed passes a smaller size: whatever
// lies past it is not called.
TEST(TitleInfoOf, AnOlderHostIsNotCalled) {
  const Received r = Build(DataPath("ntsc.m2v"), "",
                           static_cast<uint32_t>(offsetof(PlovdekBuildArgs, titleHandler)));
  EXPECT_EQ(r.calls, 0);
}

// A library whose struct is older (smaller) than the host's: the fields past
// its size read as 0.
TEST(TitleInfoOf, FieldsPastTheSizeReadAsZero) {
  PlovdekTitleInfo info{};
  info.size = static_cast<uint32_t>(offsetof(PlovdekTitleInfo, audioKind));
  info.width = 720;
  info.height = 480;
  info.aspectRatioCode = 3;
  info.frameRateNumerator = 25;
  info.frameRateDenominator = 1;
  info.scan = PLOVDEK_SCAN_PROGRESSIVE;
  info.gopLength = 12;
  info.bitRate = 9800000;
  info.audioKind = PLOVDEK_AUDIO_AC3;  // past the size
  info.audioSampleRate = 48000;
  const std::vector<std::string> lines = cli::TitleLines(info);
  EXPECT_EQ(lines[0],
            "video: 720 x 480, 16:9, 25 frames/s, progressive, GOP of 12 pictures, at most 9.8 "
            "Mbit/s");
  EXPECT_EQ(lines[1], "audio: none");
}

// A disc of several titles: a heading for each, and a line for each of
// several streams with its language.
TEST(TitleInfoOf, SeveralTitlesAndStreams) {
  PlovdekTitleInfo info{};
  info.size = sizeof info;
  info.width = 720;
  info.height = 576;
  info.aspectRatioCode = 3;
  info.frameRateNumerator = 25;
  info.frameRateDenominator = 1;
  info.scan = PLOVDEK_SCAN_PROGRESSIVE;
  info.gopLength = 12;
  info.title = 2;
  info.titleCount = 3;
  info.name = "Day two";
  info.audioStreamCount = 2;
  info.audioStreams[0] = {PLOVDEK_AUDIO_AC3, 48000, 6, 0, 448000, "en", 2.016};
  info.audioStreams[1] = {PLOVDEK_AUDIO_MPEG, 48000, 2, 0, 192000, "de", 61.5};
  EXPECT_EQ(cli::TitleLines(info),
            (std::vector<std::string>{
                "title 2 of 3: Day two",
                "video: 720 x 576, 16:9, 25 frames/s, progressive, GOP of 12 pictures",
                "audio 1: AC-3, 48 kHz, 6 channels, 448 kbit/s, language en, 2.02 s long",
                "audio 2: MPEG audio, 48 kHz, 2 channels, 192 kbit/s, language de, 1:01.5 long"}));
  // One title: the lines of old, from the fields before the titles'.
  info.titleCount = 1;
  info.audioStreamCount = 1;
  info.audioKind = PLOVDEK_AUDIO_AC3;
  info.audioSampleRate = 48000;
  info.audioChannels = 6;
  info.audioBitRate = 448000;
  std::memcpy(info.audioLanguage, "en", 3);
  info.audioSeconds = 2.016;
  EXPECT_EQ(cli::TitleLines(info)[1],
            "audio: AC-3, 48 kHz, 6 channels, 448 kbit/s, language en, 2.02 s long");
  EXPECT_EQ(cli::TitleLines(info).size(), 2u);
}

// What --verbose prints for a build, and the time of each stage at the end.
TEST(TitleInfoOf, VerboseSaysItAndEachStagesTime) {
  TempDir dir;
  std::string said;
  ASSERT_EQ(
      RunCommand(ShellQuote(PLOVDEK_CLI) + " -v " + ShellQuote(DataPath("pal.m2v")) + " " +
                     ShellQuote(DataPath("pcm-48k-stereo.wav")) + " -o " + ShellQuote(dir / "dvd") +
                     " --image " + ShellQuote(dir / "dvd.iso") + " 2>&1 </dev/null",
                 &said),
      0)
      << said;
  const char* lines[] = {
      "plovdek: video: 720 x 576, 16:9, 25 frames/s, progressive, GOP of 12 pictures, at most 4 "
      "Mbit/s\n",
      "plovdek: audio: linear PCM from WAV, 48 kHz, 16-bit, 2 channels, 1.54 Mbit/s, language en, "
      "2 s long\n",
      "plovdek: times: reading the inputs ",
  };
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = said.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << said;
    at = found;
  }
  // Every stage the build went through, in order, and the whole; the last line.
  const std::string times = said.substr(at, said.find('\n', at) - at);
  EXPECT_EQ(said.size(), at + times.size() + 1) << said;
  size_t from = 0;
  for (const char* stage : {"reading the inputs", "audio packets", "multiplexing", "navigation",
                            "title scan", "disc image", "in all"}) {
    const size_t found = times.find(stage + std::string(" "), from);
    ASSERT_NE(found, std::string::npos) << stage << ": " << times;
    from = found;
  }
  EXPECT_EQ(times.back(), 's') << times;
}

}  // namespace
}  // namespace plovdek
