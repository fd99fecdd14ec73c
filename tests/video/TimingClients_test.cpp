// Builds of streams made the way users make them (soft pulldown, 23.976,
// low-rate half-size video with linear PCM, a large first GOP, a sequence
// header before every second GOP), each checked against the decoder buffer
// model (scripts/pstd_check.py), by ffmpeg, by lsdvd's length and by
// libdvdnav's time search near the end.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "controller/BuildController.h"
#include "support/TestSupport.h"
#include "video/TitleVobTestSupport.h"

namespace plovdek::test {
namespace {

const std::string kSeek = std::string(PLOVDEK_TEST_TOOLS) + "/dvdnav_seek";

std::string Output(const std::string& command, int* status = nullptr) {
  std::string out;
  const int s = RunCommand(command, &out);
  if (status) *status = s;
  return out;
}

struct TimingCase {
  const char* name;
  const char* video;
  const char* audio;
  unsigned frames;   // playing time in frames at 30 (29.97) per second
  int warning;       // the one numbered warning expected, or 0
  uint8_t sizeByte;  // byte 1 of the title video attribute
};

class TimingClients : public ::testing::TestWithParam<TimingCase> {
 protected:
  void Build() {
    CBuildController build(recorder.host());
    build.videoPath = DataPath(GetParam().video);
    build.audioPath = DataPath(GetParam().audio);
    build.outputFolder = dir.path();
    build.RunBuild(3);
    vob = dir / "VIDEO_TS/VTS_01_1.VOB";
  }
  TempDir dir;
  RecordingHost recorder;
  std::string vob;
};

TEST_P(TimingClients, TitleMeetsTheDecoderModelAndPlaysItsWholeLength) {
  const TimingCase& c = GetParam();
  Build();
  ASSERT_FALSE(recorder.Ids().empty());
  EXPECT_EQ(recorder.Ids().back(), 120);
  // No late packs, no size warning; only the warning the input deserves.
  EXPECT_TRUE(recorder.LiteralTexts().empty());
  for (int id : recorder.Ids()) {
    if (id != 120) {
      EXPECT_EQ(id, c.warning);
    }
  }
  const Bytes ifo = ReadAll(dir / "VIDEO_TS/VTS_01_0.IFO");
  EXPECT_EQ(ifo.at(0x201), c.sizeByte);

  if (HaveProgram("python3")) {
    int status = 0;
    const std::string report =
        Output("python3 " + ShellQuote(DataPath("../../scripts/pstd_check.py")) + " " +
                   ShellQuote(vob) + " 2>&1",
               &status);
    EXPECT_EQ(status, 0) << report;
  }
  if (HaveProgram("ffmpeg")) {
    EXPECT_EQ(Output("ffmpeg -nostdin -v error -i " + ShellQuote(vob) + " -f null - 2>&1"), "");
  }
  if (HaveProgram("lsdvd")) {
    const std::string out = Output("lsdvd -x -Oy " + ShellQuote(dir.path()) + " 2>/dev/null");
    const size_t at = out.find("'length' : ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NEAR(std::stod(out.substr(at + 11)), c.frames / 30 + (c.frames % 30) / 29.97, 0.002)
        << out;
  }
  if (Exists(kSeek)) {
    // A tenth of a second before the end (libdvdnav counts 3000 ticks a
    // frame): the search lands within a VOBU of that time.
    const uint64_t target = c.frames * 3000 - 9000;
    std::istringstream out(Output(ShellQuote(kSeek) + " " + ShellQuote(dir.path()) + " " +
                                  std::to_string(target) + " 2>/dev/null"));
    std::string word;
    uint64_t length = 0, landed = 0;
    std::string search;
    while (out >> word) {
      if (word == "length") out >> length;
      if (word == "search") out >> search;
      if (word == "landed") out >> landed;
    }
    EXPECT_EQ(length, c.frames * 3000u);
    EXPECT_EQ(search, "ok");
    EXPECT_LE(landed, target + 45045);
    EXPECT_GE(landed + 45045, target);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TimingClients,
    ::testing::Values(
        // 48 film pictures shown as 60 frames.
        TimingCase{"SoftPulldown", "pulldown.m2v", "ac3-48k-stereo.ac3", 60, 0, 0x00},
        // 48 pictures at 23.976: the frame-rate warning, then 2 s.
        TimingCase{"Film23976", "film.m2v", "ac3-48k-stereo.ac3", 60, 128, 0x18},
        TimingCase{"LowRateWithPcm", "lowrate.m2v", "pcm-48k-stereo.wav", 60, 0, 0x18},
        TimingCase{"LargeFirstGop", "bigfirst.m2v", "ac3-48k-stereo.ac3", 12, 0, 0x00},
        TimingCase{"SequenceHeaderEverySecondGop", "everyother.m2v", "mp2-48k-stereo.mp2", 90, 0,
                   0x18},
        TimingCase{"ClosedGopNtsc", "ntsc.m2v", "ac3-48k-stereo.ac3", 60, 0, 0x00}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimingClients, NtscWithAc3KeepsItsFirstTimeStampsAndVobus) {
  TempDir dir;
  RecordingHost recorder;
  {
    CBuildController build(recorder.host());
    build.videoPath = DataPath("ntsc.m2v");
    build.audioPath = DataPath("ac3-48k-stereo.ac3");
    build.outputFolder = dir.path();
    build.RunBuild(3);
  }
  const auto packs = ReadTitle(ReadAll(dir / "VIDEO_TS/VTS_01_1.VOB"));
  const auto lbns = NavigationLbns(packs);
  // One VOBU a GOP, each starting at its first picture's time less 8003,
  // as without audio.
  ASSERT_EQ(lbns.size(), 5u);
  for (size_t k = 0; k < lbns.size(); ++k) {
    const uint32_t start = packs[lbns[k]].navigation.vobuStartPtm;
    EXPECT_EQ(packs[lbns[k]].clock, (vob::ClockReference{start - 8003, 0}));
  }
  ASSERT_EQ(packs[1].kind, PackKind::kVideo);
  EXPECT_EQ(packs[1].video.pts, 8003u);
  EXPECT_EQ(packs[1].video.dts, 5000u);
}

}  // namespace
}  // namespace plovdek::test
