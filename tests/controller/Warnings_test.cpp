// Warnings: every input that breaks a DVD-Video limit and is built anyway
// reaches the host in the warning style, and the tool prints it on stderr as
// a warning, with -q too; nothing of it goes to stdout.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controller/BuildController.h"
#include "controller/InputWarnings.h"
#include "platform/Messages.h"
#include "plovdek.h"
#include "support/OneTitle.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using test::DataPath;
using test::RecordingHost;
using test::RunCommand;
using test::ShellQuote;
using test::TempDir;

// A title above the mux rate throughout: the first GOP of bigfirst.m2v (six
// noisy pictures, 13 Mbit/s, up to the second sequence header) five times.
std::string MakeBurstVideo(const TempDir& dir) {
  const std::vector<uint8_t> es = test::ReadAll(DataPath("bigfirst.m2v"));
  const std::vector<uint8_t> header = {0x00, 0x00, 0x01, 0xB3};
  const auto second = std::search(es.begin() + 4, es.end(), header.begin(), header.end());
  std::vector<uint8_t> burst;
  for (int k = 0; k < 5; ++k) burst.insert(burst.end(), es.begin(), second);
  const std::string path = dir / "burst.m2v";
  test::WriteAll(path, burst);
  return path;
}

// ntsc.m2v with aspect_ratio_information 1 (square samples): the high
// nibble of byte 7 of the sequence header that starts the stream.
std::string MakeSquareVideo(const TempDir& dir) {
  std::vector<uint8_t> video = test::ReadAll(DataPath("ntsc.m2v"));
  video.at(7) = static_cast<uint8_t>((1 << 4) | (video[7] & 0x0F));
  const std::string path = dir / "square.m2v";
  test::WriteAll(path, video);
  return path;
}

// ntsc.m2v 640 pixels across: horizontal_size_value, the 12 bits after
// each sequence header's start code.
std::string MakeNarrowVideo(const TempDir& dir) {
  std::vector<uint8_t> video = test::ReadAll(DataPath("ntsc.m2v"));
  const std::vector<uint8_t> header = {0x00, 0x00, 0x01, 0xB3};
  constexpr unsigned kWidth = 640;
  for (auto at = video.begin();
       (at = std::search(at, video.end(), header.begin(), header.end())) != video.end(); ++at) {
    const size_t p = static_cast<size_t>(at - video.begin());
    video.at(p + 4) = static_cast<uint8_t>(kWidth >> 4);
    video.at(p + 5) = static_cast<uint8_t>(((kWidth & 0x0F) << 4) | (video[p + 5] & 0x0F));
  }
  const std::string path = dir / "narrow.m2v";
  test::WriteAll(path, video);
  return path;
}

struct WarningCase {
  const char* name;
  const char* video;         // fixture, or "burst", "square" or "narrow" for the streams made above
  const char* audio;         // fixture; empty for --no-audio
  const char* says;          // in a line "plovdek: warning: ..."; empty: no warning at all
  const char* options = "";  // $D/ stands for the temporary folder
  // Run before the build in the temporary folder (the output is its "dvd").
  std::function<void(const TempDir&)> prepare = {};
};

std::string VideoOf(const WarningCase& c, const TempDir& dir) {
  const std::string video = c.video;
  if (video == "burst") return MakeBurstVideo(dir);
  if (video == "square") return MakeSquareVideo(dir);
  if (video == "narrow") return MakeNarrowVideo(dir);
  return DataPath(video);
}

struct ToolRun {
  int status = -1;
  std::string out, err;
};

std::string Options(const WarningCase& c, const TempDir& dir) {
  std::string options = c.options;
  for (size_t at; (at = options.find("$D/")) != std::string::npos;)
    options.replace(at, 3, dir.path());
  return options;
}

ToolRun RunTool(const WarningCase& c, const TempDir& dir, bool quiet) {
  const std::string audio = *c.audio ? ShellQuote(DataPath(c.audio)) : "--no-audio";
  const std::string command = ShellQuote(PLOVDEK_CLI) + (quiet ? " -q" : "") + " -y --no-check " +
                              ShellQuote(VideoOf(c, dir)) + " " + audio + " -o " +
                              ShellQuote(dir / "dvd") + " " + Options(c, dir) + " 2>" +
                              ShellQuote(dir / "stderr") + " </dev/null";
  ToolRun run;
  run.status = RunCommand(command, &run.out);
  const std::vector<uint8_t> err = test::ReadAll(dir / "stderr");
  run.err.assign(err.begin(), err.end());
  return run;
}

class Warning : public testing::TestWithParam<WarningCase> {};

TEST_P(Warning, GoesToStderrAsAWarningWithAndWithoutQuiet) {
  const WarningCase& c = GetParam();
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "-q" : "without -q");
    TempDir dir;
    if (c.prepare) c.prepare(dir);
    const ToolRun run = RunTool(c, dir, quiet);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string says = c.says;
    if (says.empty()) {
      EXPECT_EQ(run.err.find("warning:"), std::string::npos) << run.err;
    } else {
      const size_t at = run.err.find("plovdek: warning: ");
      ASSERT_NE(at, std::string::npos) << run.err;
      EXPECT_NE(run.err.find(says, at), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.out.find("warning"), std::string::npos) << run.out;
    if (!says.empty()) {
      EXPECT_EQ(run.out.find(says), std::string::npos) << run.out;
    }
    if (quiet) {
      EXPECT_EQ(run.out, "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Warning,
    testing::Values(
        WarningCase{"GopOver18At2997Hz", "longgop.m2v", "ac3-48k-stereo.ac3",
                    "has groups of 24 pictures"},
        WarningCase{"GopOver15At25Hz", "limits/pal-gop18.m2v", "ac3-48k-stereo.ac3",
                    "has groups of 18 pictures"},
        WarningCase{"Gop18At2997HzIsWithin", "limits/ntsc-gop18.m2v", "ac3-48k-stereo.ac3", ""},
        WarningCase{"Gop12At25HzIsWithin", "pal.m2v", "mp2-48k-stereo.mp2", ""},
        WarningCase{"Width640", "narrow", "ac3-48k-stereo.ac3",
                    "is 640 x 480 pixels, where a DVD holds 720, 704 or 352 pixels across"},
        WarningCase{"Chroma422", "yuv422.m2v", "ac3-48k-stereo.ac3",
                    "has 4:2:2 colour sampling; a DVD needs 4:2:0"},
        WarningCase{"FrameRate23976", "film.m2v", "ac3-48k-stereo.ac3",
                    "runs at 23.976 frames per second; a DVD needs 29.97"},
        WarningCase{"AspectSquare", "square", "ac3-48k-stereo.ac3",
                    "has aspect_ratio_information 1 (square samples)"},
        WarningCase{"SampleRate24kHz", "ntsc.m2v", "mp2-24k-mono.mp2",
                    "is sampled at 24 kHz; a DVD needs 48 kHz"},
        WarningCase{"Ac3Over448", "ntsc.m2v", "limits/ac3-640k.ac3",
                    "is AC-3 at 640 kbit/s, where DVD-Video carries AC-3 at up to 448 kbit/s"},
        WarningCase{"Ac3At448IsWithin", "ntsc.m2v", "ac3-48k-stereo.ac3", ""},
        WarningCase{"MpegAudioOver384", "ntsc.m2v", "limits/mp1-448k.mp1",
                    "is MPEG audio at 448 kbit/s, where DVD-Video carries MPEG audio at up to "
                    "384 kbit/s"},
        WarningCase{"MpegAudioAt192IsWithin", "ntsc.m2v", "mp2-48k-stereo.mp2", ""},
        WarningCase{"PacksLate", "burst", "pcm-48k-stereo.wav",
                    "packs of the title arrive after their decoding time"},
        WarningCase{"ChaptersInOneVobu", "ntsc.m2v", "ac3-48k-stereo.ac3", "they make one chapter",
                    "--chapters 1,1.1"},
        WarningCase{"LabelRecordedOtherwise", "ntsc.m2v", "ac3-48k-stereo.ac3",
                    "The volume label \"Movie\" is recorded as \"MOVIE\"",
                    "--label Movie --image $D/image.iso"},
        WarningCase{"StaleFiles", "ntsc.m2v", "ac3-48k-stereo.ac3",
                    "holds files that this file set does not use: VTS_02_0.IFO", "",
                    [](const TempDir& dir) {
                      std::filesystem::create_directories(dir / "dvd/VIDEO_TS");
                      test::WriteAll(dir / "dvd/VIDEO_TS/VTS_02_0.IFO", {1});
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// The multiplexer's late packs reach a host of the library as a warning.
TEST(Warnings, LatePacksComeInTheWarningStyle) {
  TempDir dir;
  RecordingHost recorder;
  CBuildController controller(recorder.host());
  test::OneTitle(controller).videoPath = MakeBurstVideo(dir);
  test::SetAudio(controller, DataPath("pcm-48k-stereo.wav"));
  controller.outputFolder = dir / "dvd/";
  controller.RunBuild(PLOVDEK_BUILD_FILE_SET);
  ASSERT_EQ(controller.status, PLOVDEK_STATUS_BUILT);
  const auto late = std::find_if(recorder.messages.begin(), recorder.messages.end(), [](auto& m) {
    return m.text.find("arrive after their decoding time") != std::string::npos;
  });
  ASSERT_NE(late, recorder.messages.end());
  EXPECT_EQ(late->style, unsigned(kStyleExclamation));
  EXPECT_EQ(recorder.messages.back().id, PLOVDEK_MESSAGE_FILE_SET_BUILT);
  EXPECT_EQ(recorder.messages.back().style, unsigned(kStyleOk));
}

// Each numbered message's style says what it is: the warnings after the
// analysis in the warning style, the build's outcome as a notice.
TEST(Warnings, NumberedMessagesHaveTheStyleOfWhatTheyAre) {
  for (int id :
       {PLOVDEK_MESSAGE_VERTICAL_SIZE, PLOVDEK_MESSAGE_FRAME_RATE, PLOVDEK_MESSAGE_SAMPLE_RATE,
        PLOVDEK_MESSAGE_CHROMA, PLOVDEK_MESSAGE_SYSTEM_HEADER}) {
    ASSERT_NE(FindMessage(id), nullptr) << id;
    EXPECT_EQ(FindMessage(id)->style, unsigned(kStyleExclamation)) << id;
  }
  EXPECT_EQ(FindMessage(PLOVDEK_MESSAGE_FILE_SET_BUILT)->style, unsigned(kStyleOk));
  for (int id : {PLOVDEK_MESSAGE_VIDEO_NOT_FOUND, PLOVDEK_MESSAGE_OUTPUT_NOT_ABSOLUTE,
                 PLOVDEK_MESSAGE_OUTPUT_NOT_ASSIGNED, PLOVDEK_MESSAGE_BUILD_TYPE})
    EXPECT_EQ(FindMessage(id)->style, unsigned(kStyleStop)) << id;
}

// Build type 4 without an image path is refused in the stop style.
TEST(Warnings, AMissingImagePathIsARefusal) {
  TempDir dir;
  RecordingHost recorder;
  recorder.answers = {kAnswerYes};
  CBuildController controller(recorder.host());
  test::OneTitle(controller).videoPath = DataPath("ntsc.m2v");
  controller.outputFolder = dir / "dvd/";
  controller.RunBuild(PLOVDEK_BUILD_FILE_SET_AND_IMAGE);
  EXPECT_EQ(controller.status, PLOVDEK_STATUS_REFUSED);
  ASSERT_FALSE(recorder.messages.empty());
  EXPECT_EQ(recorder.messages.back().text, std::string(kImagePathMissingText));
  EXPECT_EQ(recorder.messages.back().style, unsigned(kStyleStop));
}

// The limits at their edges, as the analyses' results give the streams.
TEST(Warnings, GopLimitByTelevisionSystem) {
  const struct {
    uint8_t frameRateCode;
    uint8_t gopLength;
    bool warns;
  } cases[] = {{3, 15, false}, {3, 16, true}, {4, 18, false}, {4, 19, true},
               {1, 18, false}, {1, 19, true}, {3, 0, false}};
  for (const auto& c : cases) {
    VideoStreamInfo video;
    video.frameRateCode = c.frameRateCode;
    video.gopLength = c.gopLength;
    const std::string text = GopLengthWarning("v.m2v", video);
    EXPECT_EQ(!text.empty(), c.warns) << int(c.frameRateCode) << " " << int(c.gopLength) << text;
  }
}

TEST(Warnings, PictureWidthByHeight) {
  const struct {
    uint16_t width, height;
    bool warns;
  } cases[] = {{720, 480, false}, {704, 576, false}, {352, 480, false}, {352, 288, false},
               {640, 480, true},  {1280, 576, true}, {720, 240, true},  {1280, 720, false}};
  for (const auto& c : cases) {
    VideoStreamInfo video;
    video.horizontalSize = c.width;
    video.verticalSize = c.height;
    const std::string text = PictureWidthWarning("v.m2v", video);
    EXPECT_EQ(!text.empty(), c.warns) << c.width << "x" << c.height << " " << text;
  }
}

TEST(Warnings, AudioBitRateLimitByCoding) {
  const struct {
    AudioKind kind;
    uint16_t bitRate;
    bool warns;
  } cases[] = {{kAudioAc3, 448, false},
               {kAudioAc3, 512, true},
               {kAudioMpeg, 384, false},
               {kAudioMpeg, 416, true},
               {kAudioWav, 1536, false}};
  for (const auto& c : cases) {
    AudioStreamInfo audio;
    audio.kind = c.kind;
    AudioFrameHeader first;
    first.problem = AudioFrameProblem::kNone;
    first.bitRate = c.bitRate;
    const std::string text = AudioBitRateWarning("a", audio, first);
    EXPECT_EQ(!text.empty(), c.warns) << int(c.kind) << " " << c.bitRate << text;
  }
}

// The bit rate is that of the first frame the analysis found:
// behind a wrapper too.
TEST(Warnings, FirstFrameHeaderIsReadWhereTheSyncWordIs) {
  TempDir dir;
  for (const auto& [fixture, rate] :
       {std::pair{"limits/ac3-640k.ac3", 640}, std::pair{"ac3-wrapped.ac3", 448},
        std::pair{"limits/mp1-448k.mp1", 448}}) {
    RecordingHost recorder;
    CAudioAnalyzer analyzer;
    analyzer.host = &recorder.host();
    analyzer.AnalyzeAudio(DataPath(fixture));
    ASSERT_FALSE(analyzer.refused) << fixture;
    EXPECT_EQ(analyzer.info().firstFrame.bitRate, rate) << fixture;
  }
}

}  // namespace
}  // namespace plovdek
